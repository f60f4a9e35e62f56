// ASCII letter case, the one mapping used wherever text is compared or
// normalised without regard to case (keys, settings, type names): it never
// depends on the locale and leaves every other byte alone.
#ifndef QUILLFEN_COMMON_ASCII_H_
#define QUILLFEN_COMMON_ASCII_H_

#include <string>
#include <string_view>

namespace quillfen {

constexpr char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}
inline std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

// `text` with its first character in lower case ("Permission denied" ->
// "permission denied").
inline std::string AsciiLowerFirst(std::string text) {
  if (!text.empty()) text[0] = AsciiToLower(text[0]);
  return text;
}

constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  }
  return true;
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_ASCII_H_
