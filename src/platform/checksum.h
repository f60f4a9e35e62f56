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

// The SHA-256 digest, as Sha256Hex gives it, of `text` read as lines
// whatever their ends: each CR LF pair counts as one LF (a CR on its own
// stays), and the LFs that end the text then do not count. So an editor's
// final newline or a checkout's CRLF changes nothing, and text with no CR
// and no final LF gives exactly Sha256Hex(text). Fails as Sha256Hex.
Result<std::string> TextSha256Hex(std::string_view text);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_CHECKSUM_H_
