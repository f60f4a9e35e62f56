// Internal to the document readers: where a value sits in a document, and
// the message for a key the document's records do not define.
#ifndef QUILLFEN_DOCUMENT_KEY_PATH_H_
#define QUILLFEN_DOCUMENT_KEY_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

// `key` as a message quotes it: `"` and `\` escaped with a backslash and
// control bytes as \u00xx, so that no key can end the quotes or reach the
// terminal as a control sequence.
inline std::string EscapedKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// A chain of parts up to the document itself, spelt out
// ("up.addColumn[0].tableName") only when a message needs it, so reading
// builds no text per key.
struct KeyPath {
  const KeyPath* parent = nullptr;  // null for the document
  std::string_view key;             // a member's key or an element's name
  std::size_t index = 0;            // a list entry's index, when `entry`
  bool entry = false;

  std::string Text() const {
    if (parent == nullptr) return "";
    std::string above = parent->Text();
    if (entry) return above + "[" + std::to_string(index) + "]";
    return above.empty() ? EscapedKey(key) : above + "." + EscapedKey(key);
  }
};

// kFile: `unknown <what> "<path>" (<holder> takes <keys>)`, where holder is
// the path of the record holding it ("the document" for the document
// itself) and keys are the keys it defines, e.g.
//   unknown member "up.createTables" ("up" takes addColumn, addIndex, ...)
inline Status UnknownKeyError(std::string_view what, const KeyPath& key,
                              const KeyPath& holder,
                              const std::vector<std::string_view>& keys) {
  const std::string where = holder.parent == nullptr
                                ? std::string("the document")
                                : "\"" + holder.Text() + "\"";
  std::string defined;
  for (std::string_view k : keys) {
    if (!defined.empty()) defined += ", ";
    defined += k;
  }
  return Status(ErrorKind::kFile, "unknown " + std::string(what) + " \"" +
                                      key.Text() + "\" (" + where + " takes " +
                                      defined + ")");
}

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_KEY_PATH_H_
