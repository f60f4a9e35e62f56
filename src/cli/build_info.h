// What the build knows of itself; the definitions are written at build time
// (cmake/build_info.cmake).
#ifndef QUILLFEN_CLI_BUILD_INFO_H_
#define QUILLFEN_CLI_BUILD_INFO_H_

#include <string>
#include <string_view>

namespace quillfen::cli {

// The project's version, "0.4".
std::string_view BuildVersion();

// The commit the binary was built from, 12 hexadecimal digits, followed by
// " (modified)" when tracked files had changed; "" for a build from
// anything but a git checkout.
std::string_view BuildCommit();

// "quillfen version 0.4": the banner of -version.
inline std::string VersionBanner() {
  return "quillfen version " + std::string(BuildVersion());
}

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_BUILD_INFO_H_
