#include "document/escape.h"

namespace quillfen {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void AppendHexEscape(std::string* out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out += "\\u00";
  *out += kHex[b >> 4];
  *out += kHex[b & 0x0F];
}

void AppendJsonAscii(std::string* out, unsigned char b) {
  switch (b) {
    case '"':
      *out += "\\\"";
      return;
    case '\\':
      *out += "\\\\";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '<':
    case '>':
    case '&':
      AppendHexEscape(out, b);
      return;
    default:
      break;
  }
  if (b < 0x20) {
    AppendHexEscape(out, b);
  } else {
    *out += static_cast<char>(b);
  }
}

void AppendXmlAscii(std::string* out, unsigned char b) {
  switch (b) {
    case '"':
      *out += "&#34;";
      return;
    case '\'':
      *out += "&#39;";
      return;
    case '&':
      *out += "&amp;";
      return;
    case '<':
      *out += "&lt;";
      return;
    case '>':
      *out += "&gt;";
      return;
    case '\t':
      *out += "&#x9;";
      return;
    case '\n':
      *out += "&#xA;";
      return;
    case '\r':
      *out += "&#xD;";
      return;
    default:
      break;
  }
  if (b < 0x20) {
    *out += kReplacementUtf8;
  } else {
    *out += static_cast<char>(b);
  }
}

}  // namespace

std::size_t DecodeUtf8(std::string_view s, char32_t* code_point) {
  if (s.empty()) return 0;
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length;
  char32_t cp;
  char32_t min;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return length;
}

void AppendJsonString(std::string* out, std::string_view text) {
  *out += '"';
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUtf8(text, &cp);
    if (n == 0) {
      *out += "\\ufffd";
      n = 1;
    } else if (n == 1) {
      AppendJsonAscii(out, static_cast<unsigned char>(text[0]));
    } else if (cp == 0x2028 || cp == 0x2029) {
      *out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out->append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  *out += '"';
}

void AppendXmlText(std::string* out, std::string_view text) {
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUtf8(text, &cp);
    if (n == 0) {
      *out += kReplacementUtf8;
      n = 1;
    } else if (n == 1) {
      AppendXmlAscii(out, static_cast<unsigned char>(text[0]));
    } else if (cp == 0xFFFE || cp == 0xFFFF) {
      *out += kReplacementUtf8;
    } else {
      out->append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
}

}  // namespace quillfen
