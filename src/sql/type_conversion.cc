/*
 * Splits a type text at its first opening bracket, looks the name up in one database's table and
 * puts the written size back on. A bad name and a bad size end in the same error.
 */
#include "sql/type_conversion.h"

#include "common/ascii.h"

namespace quillfen {
namespace {

Status Unsupported() {
  return Status(ErrorKind::kUnsupportedType, "UnSupported DataType");
}

bool IsSize(const std::string& size) {
  if (size.size() < 3 || size.front() != '(' || size.back() != ')') {
    return false;
  }
  bool digit = false;
  for (size_t i = 1; i + 1 < size.size(); ++i) {
    char c = size[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != ',' && c != ' ') {
      return false;
    }
  }
  return digit;
}

}  // namespace

Result<std::string> ConvertDataType(const TypeTable& table,
                                    const std::string& dt) {
  size_t open = dt.find('(');
  std::string name = dt.substr(0, open);
  std::string size = open == std::string::npos ? "" : dt.substr(open);
  if (!size.empty() && !IsSize(size)) return Unsupported();
  const std::string* canonical = table.Find(AsciiUpperCase(name));
  if (canonical == nullptr) return Unsupported();
  if (size.empty()) return *canonical;
  // A canonical form without a bracket is kept whole, since the search then finds no position to
  // cut at.
  return canonical->substr(0, canonical->find('(')) + size;
}

}  // namespace quillfen
