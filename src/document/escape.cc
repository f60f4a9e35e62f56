/*
 * Turns raw bytes into JSON string literals or XML character data, appending to the caller's
 * string and leaving what it already holds. Both public functions walk the text one UTF-8 sequence
 * at a time: a decoded length of 0 marks a malformed byte, 1 goes through a switch of per-byte
 * escapes, and longer sequences are copied whole except for two code points in each form. No state
 * survives a call.
 */
#include "document/escape.h"

#include "common/utf8.h"

namespace quillfen {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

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
  // XML 1.0 forbids these bytes even as character references, so the original value is lost.
  if (b < 0x20) {
    *out += kReplacementUtf8;
  } else {
    *out += static_cast<char>(b);
  }
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
  *out += '"';
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t n = DecodeUtf8(text, &cp);
    if (n == 0) {
      *out += "\\ufffd";
      // Consuming one byte keeps the loop moving; the bytes C0 80 thus give two replacements.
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
