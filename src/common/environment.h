// The process's environment variables, as a value handed down from main,
// so nothing below reads the environment behind its caller's back.
#ifndef QUILLFEN_COMMON_ENVIRONMENT_H_
#define QUILLFEN_COMMON_ENVIRONMENT_H_

#include <map>
#include <optional>
#include <string>

namespace quillfen {

using Environment = std::map<std::string, std::string>;

// The value of variable `name`; nullopt when it is not set or set to the
// empty text (which counts as not set).
inline std::optional<std::string> Get(const Environment& env,
                                      const std::string& name) {
  auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_ENVIRONMENT_H_
