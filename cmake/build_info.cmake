# Writes OUTPUT, the source of cli/build_info.h: the version VERSION and the
# commit of the git checkout SOURCE_DIR ("" when it is none or git is
# missing), " (modified)" added when tracked files differ from it. The file
# is rewritten only when its text changes, so an unchanged build relinks
# nothing.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rev_failed ERROR_QUIET)
  if(rev_failed)
    set(commit "")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
      --untracked-files=no
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
      string(APPEND commit " (modified)")
    endif()
  endif()
endif()

set(text "// Written at build time by cmake/build_info.cmake.
#include \"cli/build_info.h\"

namespace quillfen::cli {

std::string_view BuildVersion() { return \"${VERSION}\"; }
std::string_view BuildCommit() { return \"${commit}\"; }

}  // namespace quillfen::cli
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
