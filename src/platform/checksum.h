// Checksums of file contents, computed by the system's cryptography library.
#ifndef QUILLFEN_PLATFORM_CHECKSUM_H_
#define QUILLFEN_PLATFORM_CHECKSUM_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace quillfen {

// The SHA-256 digest of `bytes`, exactly as given, as 64 lower-case
// hexadecimal digits. Fails (kRuntime) only if the library reports a
// failure.
Result<std::string> Sha256Hex(std::string_view bytes);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_CHECKSUM_H_
