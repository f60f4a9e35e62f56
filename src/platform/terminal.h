// Reading a secret (the database password) from the console, and asking
// whether a standard stream is a terminal.
#ifndef QUILLFEN_PLATFORM_TERMINAL_H_
#define QUILLFEN_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>

#include "common/secret.h"
#include "common/status.h"

namespace quillfen {

// The longest secret line ReadSecretLine reads, in bytes.
inline constexpr std::size_t kMaxSecretLine = 64 * 1024;

// Reads one line and returns it without its line end ("\n" or "\r\n"); an
// empty line gives "". When `in` is std::cin and standard input is a
// terminal, echo is switched off for that one line and restored afterwards,
// and a line end is written to `out` because the user's Enter was not
// echoed. Otherwise one plain line is read from `in`, so scripts can pipe
// the secret in; nothing is written to `out`. A last line without a line
// end counts as a line. The line may hold up to kMaxSecretLine bytes, and
// what is read is never copied into memory that is freed unwiped.
// Fails (kNoPassword) at end of input with nothing read, for a longer line
// (without reading past it), and (kRuntime) when
// the terminal's echo cannot be switched off; the secret never appears in a
// message.
Result<Secret> ReadSecretLine(std::istream& in, std::ostream& out = std::cout);

// True when file descriptor `fd` (1 for standard output, 2 for standard
// error) is open on a terminal.
bool IsTerminal(int fd);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_TERMINAL_H_
