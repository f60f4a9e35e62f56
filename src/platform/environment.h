// Reading the process's environment (environment_posix.cc).
#ifndef QUILLFEN_PLATFORM_ENVIRONMENT_H_
#define QUILLFEN_PLATFORM_ENVIRONMENT_H_

#include "common/environment.h"

namespace quillfen {

// Every variable of the process's environment, NAME=VALUE split at the
// first "=".
Environment ProcessEnvironment();

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_ENVIRONMENT_H_
