#include <string.h>
#include <sys/prctl.h>

#include "platform/secrets.h"

namespace quillfen {

void KeepOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void WipeSecret(std::string& secret) {
  // Bytes past the size may still hold an earlier, longer value.
  secret.resize(secret.capacity());
  ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace quillfen
