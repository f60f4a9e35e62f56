// Shared by the fuzz targets: the check that ends a run on a broken
// invariant, and the models of text the invariants are stated in.
//
// A target checks only what must hold for every input; it prints nothing
// unless a check fails, and then one line naming the check before abort()
// hands the input to libFuzzer as a crash.
#ifndef QUILLFEN_FUZZ_FUZZ_CHECK_H_
#define QUILLFEN_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::fuzz {

[[noreturn]] inline void Broken(const char* check, const char* file, int line,
                                std::string_view detail = {}) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, check);
  if (!detail.empty()) {
    std::fprintf(stderr, "  with: %.*s\n", static_cast<int>(detail.size()),
                 detail.data());
  }
  std::abort();
}

#define FUZZ_CHECK(condition)         \
  ((condition) ? static_cast<void>(0) \
               : ::quillfen::fuzz::Broken(#condition, __FILE__, __LINE__))

// FUZZ_CHECK that also prints `detail` (a text) when the check fails.
#define FUZZ_CHECK_WITH(condition, detail) \
  ((condition)                             \
       ? static_cast<void>(0)              \
       : ::quillfen::fuzz::Broken(#condition, __FILE__, __LINE__, (detail)))

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The words of `text` split at NUL bytes (a trailing NUL ends the last
// word; an empty text gives no words), at most `max` of them: the last
// keeps the rest, NULs included.
inline std::vector<std::string> SplitAtNul(std::string_view text,
                                           std::size_t max) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos || words.size() + 1 == max) {
      words.emplace_back(text);
      break;
    }
    words.emplace_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  return words;
}

// Length (1 to 4) of the well-formed UTF-8 sequence at the start of `s`,
// its code point in *cp; 0 when none starts there. Written from the
// table of well-formed byte sequences, apart from the codec's decoder.
inline std::size_t WellFormedUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  const auto b = [&s](std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  const unsigned char lead = b(0);
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the 2nd byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || b(1) < low || b(1) > high) return 0;
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b(i) & 0x3F);
  }
  *cp = value;
  return length;
}

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What the JSON writer keeps of a text: every byte that is not part of
// well-formed UTF-8 becomes U+FFFD; everything else comes back as it was.
inline std::string KeptByJson(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t n = WellFormedUtf8(s, &cp);
    if (n == 0) {
      out += kReplacement;
      n = 1;
    } else {
      out += s.substr(0, n);
    }
    s.remove_prefix(n);
  }
  return out;
}

// What the XML writer keeps of a text: as JSON, and besides control bytes
// other than tab, LF and CR, and U+FFFE and U+FFFF, become U+FFFD.
inline std::string KeptByXml(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t n = WellFormedUtf8(s, &cp);
    const bool control =
        n == 1 && cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r';
    if (n == 0 || control || cp == 0xFFFE || cp == 0xFFFF) {
      out += kReplacement;
      n = n == 0 ? 1 : n;
    } else {
      out += s.substr(0, n);
    }
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace quillfen::fuzz

#endif  // QUILLFEN_FUZZ_FUZZ_CHECK_H_
