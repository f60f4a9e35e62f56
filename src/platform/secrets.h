// Keeping a secret (the database password) out of core dumps: POSIX
// implementation in secrets_posix.cc. Wiping is common/secret.h's.
#ifndef QUILLFEN_PLATFORM_SECRETS_H_
#define QUILLFEN_PLATFORM_SECRETS_H_

#include "common/secret.h"

namespace quillfen {

// Makes the process not dumpable for the rest of its life: no core file is
// written for it, and other processes of the same user cannot attach to it
// or read its memory. Called as soon as the process holds a password.
void KeepOutOfCoreDumps();

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_SECRETS_H_
