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

// Wipes a string (WipeSecret) when the scope ends, on every way out of it:
// for a copy of a secret that is needed only within the scope.
class WipedAtScopeEnd {
 public:
  explicit WipedAtScopeEnd(std::string& secret) : secret_(secret) {}
  ~WipedAtScopeEnd() { WipeSecret(secret_); }
  WipedAtScopeEnd(const WipedAtScopeEnd&) = delete;
  WipedAtScopeEnd& operator=(const WipedAtScopeEnd&) = delete;

 private:
  std::string& secret_;
};

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_SECRETS_H_
