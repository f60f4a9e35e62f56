/*
 * Copies the POSIX `environ` array into an Environment, skipping entries without "=".
 */
#include <string>

#include "platform/environment.h"

extern char** environ;

namespace quillfen {

Environment ProcessEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    // "A=b=c" gives name "A" and value "b=c".
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

}  // namespace quillfen
