#include "common/text_case.h"

#include <locale.h>
#include <wctype.h>

#include "common/ascii.h"
#include "common/utf8.h"

namespace quillfen {
namespace {

// The case tables of the C.UTF-8 locale, created once and never changed.
locale_t Utf8Locale() {
  static const locale_t kLocale =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return kLocale;
}

std::string MapCase(std::string_view text, bool upper) {
  const locale_t loc = Utf8Locale();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(text.substr(i), &cp);
    if (len == 0) {  // not UTF-8: keep the byte
      out += text[i++];
      continue;
    }
    if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      out += upper ? AsciiToUpper(c) : AsciiToLower(c);
    } else if (loc == static_cast<locale_t>(0)) {
      out += text.substr(i, len);
    } else {
      const auto c = static_cast<wint_t>(cp);
      const auto mapped = static_cast<char32_t>(upper ? towupper_l(c, loc)
                                                      : towlower_l(c, loc));
      // A mapping that leaves the scalar values keeps the character.
      if (mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) {
        out += text.substr(i, len);
      } else {
        AppendUtf8(&out, mapped);
      }
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string UpperCase(std::string_view text) { return MapCase(text, true); }

std::string LowerCase(std::string_view text) { return MapCase(text, false); }

}  // namespace quillfen
