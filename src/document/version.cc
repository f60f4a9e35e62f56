/*
 * Judges versions as text and never converts them to a number, so long digit strings cannot
 * overflow.
 */
#include "document/version.h"

#include <algorithm>
#include <cstddef>

namespace quillfen {
namespace {

constexpr std::size_t kMaxVersionDigits = 15;
constexpr std::size_t kStampDigits = 14;

bool AllDigits(std::string_view id) {
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsValidVersion(std::string_view id) {
  if (id.empty() || id.size() > kMaxVersionDigits) return false;
  if (!AllDigits(id)) return false;
  return id.find_first_not_of('0') != std::string_view::npos;
}

bool IsStampedVersion(std::string_view id) {
  return id.size() == kStampDigits && AllDigits(id);
}

bool VersionIsZero(std::string_view id) {
  // A lone sign leaves an empty text, which counts as zero on the next line.
  if (!id.empty() && (id[0] == '+' || id[0] == '-')) id.remove_prefix(1);
  if (id.empty()) return true;
  bool all_zero = true;
  for (char c : id) {
    // Wins over digits already seen: "12a" is no integer and returns true.
    if (c < '0' || c > '9') return true;
    if (c != '0') all_zero = false;
  }
  return all_zero;
}

}  // namespace quillfen
