// Keeping a secret (the database password) out of places it could leak to
// after use: core dumps and freed memory. POSIX implementation in
// secrets_posix.cc.
#ifndef QUILLFEN_PLATFORM_SECRETS_H_
#define QUILLFEN_PLATFORM_SECRETS_H_

#include <string>

namespace quillfen {

// Makes the process not dumpable for the rest of its life: no core file is
// written for it, and other processes of the same user cannot attach to it
// or read its memory. Called as soon as the process holds a password.
void KeepOutOfCoreDumps();

// Overwrites every byte `secret` holds (its whole capacity) with zeros in a
// way the compiler does not drop, then empties it.
void WipeSecret(std::string& secret);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_SECRETS_H_
