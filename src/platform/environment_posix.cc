/*
 * Reads the process's variables into an Environment, and finds the home directory from such a set
 * or, failing that, from the password database.
 */
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace quillfen {

Environment ProcessEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // No copy of the whole entry: its value may be a secret.
    const std::string_view entry = *e;
    const size_t eq = entry.find('=');
    // An entry without "=" has no name to file it under and is skipped.
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(entry.substr(0, eq)),
                std::string(entry.substr(eq + 1)));
  }
  return env;
}

std::string HomeDirectory(const Environment& env) {
  if (std::optional<std::string> home = Get(env, "HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry still returns 0, with found left null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) !=
          0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return "";
  }
  // Points into buffer; the returned string copies it in time.
  return found->pw_dir;
}

}  // namespace quillfen
