// File-system access: existence, directory listing, whole-file read and
// atomic write. POSIX implementation in files_posix.cc.
#ifndef QUILLFEN_PLATFORM_FILES_H_
#define QUILLFEN_PLATFORM_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

// True when any entry (file, directory, ...) of that name exists.
bool PathExists(const std::string& path);

// Whole content of a file. Error text names the operation and the path, with
// the system's reason, e.g. "read quillfen.conf.json: is a directory".
Result<std::string> ReadWholeFile(const std::string& path);

struct DirEntry {
  std::string name;
  bool is_directory = false;
};
// Entries of a directory (without "." and ".."), in no particular order.
Result<std::vector<DirEntry>> ListDirectory(const std::string& dir);

// Writes `content` to a temporary file beside `path`, syncs it, then moves
// it into place. New files get mode 0666 less the umask. When `replace` is
// false an existing `path` is an error and stays untouched. On any failure
// the temporary file is removed. Error text names the path and the reason.
Status WriteFileAtomic(const std::string& path, std::string_view content,
                       bool replace);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_FILES_H_
