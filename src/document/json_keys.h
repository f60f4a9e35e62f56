// Internal to the JSON reader: which record field a member key selects.
// A key matches a field exactly, else the first field equal ignoring ASCII
// case.
#ifndef QUILLFEN_DOCUMENT_JSON_KEYS_H_
#define QUILLFEN_DOCUMENT_JSON_KEYS_H_

#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "document/fields.h"

namespace quillfen::json_keys {

// Index of the field a member key selects, or -1.
inline int MatchField(const std::vector<std::string_view>& keys,
                      std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (EqualsIgnoreAsciiCase(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quillfen::json_keys

#endif  // QUILLFEN_DOCUMENT_JSON_KEYS_H_
