// Reading the process's environment (environment_posix.cc).
#ifndef QUILLFEN_PLATFORM_ENVIRONMENT_H_
#define QUILLFEN_PLATFORM_ENVIRONMENT_H_

#include <string>

#include "common/environment.h"

namespace quillfen {

// Every variable of the process's environment, NAME=VALUE split at the
// first "=".
Environment ProcessEnvironment();

// The home directory as programs look it up: HOME from `env`, else the
// entry of the user the process runs as in the password database; "" when
// neither gives one.
std::string HomeDirectory(const Environment& env);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_ENVIRONMENT_H_
