// Reading a secret from the console.
#ifndef QUILLFEN_PLATFORM_TERMINAL_H_
#define QUILLFEN_PLATFORM_TERMINAL_H_

#include <istream>
#include <string>

#include "common/status.h"

namespace quillfen {

// Reads one line without its line end. When `in` is the process's standard
// input and that is a terminal, echo is switched off while reading;
// otherwise one plain line is read from `in`. Fails (kUsage) when nothing
// can be read.
Result<std::string> ReadSecretLine(std::istream& in);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_TERMINAL_H_
