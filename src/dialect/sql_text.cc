/*
 * Turns names, values and addresses into the pieces SQL text needs, as pure functions whose only
 * shared state is one cached locale. Case mapping decodes UTF-8, maps each character and encodes
 * it again; index names are lower-cased through it after their column texts are sorted.
 * IndexNameInStatement falls back on Quoted for names that cannot stand bare.
 */
#include "dialect/sql_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace quillfen::sql {
namespace {

// Decodes one UTF-8 character at `text[i]`; returns its length, or 0 for a
// malformed sequence.
size_t Decode(std::string_view text, size_t i, char32_t& out) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the length; a stray continuation byte such as 0xA9 matches
  // no pattern and gives 0.
  size_t len = c < 0x80           ? 1
               : (c >> 5) == 0x6  ? 2
               : (c >> 4) == 0xE  ? 3
               : (c >> 3) == 0x1E ? 4
                                  : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9,
  // 0xC3 leaves 3, and (3 << 6) | 0x29 is 0xE9, "é".
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc >> 6) != 0x2) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  out = cp;
  return len;
}

// The reverse of Decode, six bits to each continuation byte: U+03A0 becomes 0xC0 | 0x0E and 0x80 |
// 0x20, that is CE A0.
void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The case tables of the C.UTF-8 locale, created once and never changed.
locale_t Utf8Locale() {
  // newlocale returns 0 when the system lacks this locale; MapCase then copies characters beyond
  // ASCII unchanged.
  static const locale_t kLocale =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return kLocale;
}

wint_t AsciiUpper(wint_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
wint_t AsciiLower(wint_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

std::string MapCase(std::string_view text, bool upper) {
  locale_t loc = Utf8Locale();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = Decode(text, i, cp);
    // Only this byte is passed over, so decoding resumes at the next one and later valid
    // characters are still mapped.
    if (len == 0) {  // not UTF-8: keep the byte
      out += text[i++];
      continue;
    }
    if (cp < 0x80) {
      wint_t c = static_cast<wint_t>(cp);
      out += static_cast<char>(upper ? AsciiUpper(c) : AsciiLower(c));
    } else if (loc == static_cast<locale_t>(0)) {
      out += text.substr(i, len);
    } else {
      // The mapped character is encoded afresh because its UTF-8 length may differ from the
      // original's.
      wint_t c = static_cast<wint_t>(cp);
      Encode(static_cast<char32_t>(upper ? towupper_l(c, loc)
                                         : towlower_l(c, loc)),
             out);
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string Quoted(std::string_view name, std::string_view quote) {
  // Needed for the loop below as well: an empty quote would be found at every position without
  // moving `from`, and the loop would never end.
  if (quote.empty()) return std::string(name);
  std::string out;
  out.reserve(name.size() + 2 * quote.size());
  out += quote;
  for (size_t from = 0;;) {
    const size_t at = name.find(quote, from);
    if (at == std::string_view::npos) {
      out += name.substr(from);
      break;
    }
    // Copies up to and including the quote found, then adds it once more; the search resumes
    // behind it, so the added quote is never seen again.
    out += name.substr(from, at + quote.size() - from);
    out += quote;  // doubled
    from = at + quote.size();
  }
  return out += quote;
}

std::string Literal(std::string_view value, bool backslash_escapes) {
  // The backslash is doubled only where the server reads it as an escape; elsewhere doubling would
  // change the stored value.
  const std::string_view special = backslash_escapes ? "'\\" : "'";
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (size_t from = 0;;) {
    const size_t at = value.find_first_of(special, from);
    if (at == std::string_view::npos) {
      out += value.substr(from);
      break;
    }
    out += value.substr(from, at + 1 - from);
    out += value[at];  // doubled
    from = at + 1;
  }
  return out += '\'';
}

std::string UpperCase(std::string_view text) { return MapCase(text, true); }

std::string LowerCase(std::string_view text) { return MapCase(text, false); }

// Can go byte by byte without decoding, since every byte of a longer UTF-8 character is 0x80 or
// above and so is no ASCII letter.
std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return out;
}

std::string IndexName(const std::vector<std::string>& field,
                      std::string_view prefix, std::string_view suffix,
                      std::string_view quote) {
  // Sorts a copy while quotes and blanks are still in the texts, so they influence the order;
  // stripping them first could change the names produced.
  std::vector<std::string> sorted = field;
  std::sort(sorted.begin(), sorted.end());
  std::string joined;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) joined += '_';
    joined += sorted[i];
  }
  std::string name =
      LowerCase(std::string(prefix) + "_" + joined + "_" + std::string(suffix));
  if (!quote.empty()) {
    // Searches from the start after each removal, so a quote formed by joining the text around a
    // removed one goes too. An empty quote must not get here: it would be found forever.
    for (size_t at; (at = name.find(quote)) != std::string::npos;) {
      name.erase(at, quote.size());
    }
  }
  // Blanks go before the underscores are trimmed, as a blank at either end would shield them:
  // "idx_x _" becomes "idx_x_", then "idx_x".
  std::erase(name, ' ');
  size_t first = name.find_first_not_of('_');
  // Without prefix, columns and suffix the name is just "__", which ends up empty.
  if (first == std::string::npos) return "";
  size_t last = name.find_last_not_of('_');
  return name.substr(first, last - first + 1);
}

std::string IndexNameInStatement(std::string_view name,
                                 std::string_view quote) {
  // Testing for the empty name first keeps name[0] from being read when there is none.
  bool ordinary = name.empty() || !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // Capitals count as unusual too, so a name holding one is quoted.
    if (!(u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '_')) {
      ordinary = false;
    }
  }
  return ordinary ? std::string(name) : Quoted(name, quote);
}

std::pair<std::string, std::string> SplitHostPort(std::string_view host) {
  auto all_digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  if (host.size() > 1 && host.front() == '[') {
    size_t close = host.find(']');
    if (close != std::string_view::npos) {
      // For "[::1]:6000" the rest is ":6000", giving "::1" and "6000"; with any other rest the
      // whole text is returned, brackets included.
      std::string_view rest = host.substr(close + 1);
      if (rest.empty()) return {std::string(host.substr(1, close - 1)), ""};
      if (rest[0] == ':' && all_digits(rest.substr(1))) {
        return {std::string(host.substr(1, close - 1)),
                std::string(rest.substr(1))};
      }
    }
    return {std::string(host), ""};
  }
  // A port is split off only at a single colon followed by digits, so "::1" with its two colons
  // stays whole, as does "host:".
  size_t colon = host.find(':');
  if (colon != std::string_view::npos &&
      host.find(':', colon + 1) == std::string_view::npos &&
      all_digits(host.substr(colon + 1))) {
    return {std::string(host.substr(0, colon)),
            std::string(host.substr(colon + 1))};
  }
  return {std::string(host), ""};
}

// Judges the digits without building a number, so an id of any length works without overflow.
bool VersionIsZero(std::string_view id) {
  if (!id.empty() && (id[0] == '+' || id[0] == '-')) id.remove_prefix(1);
  if (id.empty()) return true;
  bool all_zero = true;
  for (char c : id) {
    if (c < '0' || c > '9') return true;
    if (c != '0') all_zero = false;
  }
  return all_zero;
}

uint64_t Fnv1a64(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // make the hash depend on the platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace quillfen::sql
