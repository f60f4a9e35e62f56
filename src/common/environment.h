// The process's environment variables, as a value handed down from main,
// so nothing below reads the environment behind its caller's back. Some
// variables hold secrets (QUILLFEN_PASSWORD, a DATABASE_URL's password), so
// the values are wiped when an Environment goes.
#ifndef QUILLFEN_COMMON_ENVIRONMENT_H_
#define QUILLFEN_COMMON_ENVIRONMENT_H_

#include <map>
#include <optional>
#include <string>

#include "common/secret.h"

namespace quillfen {

class Environment : public std::map<std::string, std::string> {
 public:
  using std::map<std::string, std::string>::map;
  Environment() = default;
  Environment(const Environment&) = default;
  Environment(Environment&&) = default;
  Environment& operator=(const Environment&) = default;
  Environment& operator=(Environment&&) = default;
  ~Environment() {
    for (auto& entry : *this) WipeSecret(entry.second);
  }
};

// The value of variable `name`; nullopt when it is not set or set to the
// empty text (which counts as not set).
inline std::optional<std::string> Get(const Environment& env,
                                      const std::string& name) {
  auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// The value of variable `name` that is a secret, as Get reads it, without
// another copy; empty when not set.
inline Secret GetSecret(const Environment& env, const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return Secret();
  return Secret(std::string(it->second));
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_ENVIRONMENT_H_
