#include "cli/suggestion.h"

#include <algorithm>
#include <string>

#include "common/ascii.h"

namespace quillfen::cli {
namespace {

// Edits between `a` and `b`: insertions, deletions, substitutions and
// swaps of neighbours, no part edited twice.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1,
                                     std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string_view> ClosestWord(
    std::string_view typed, const std::vector<std::string_view>& candidates) {
  // Long typed words cost quadratic time for nothing: none is close.
  if (typed.empty() || typed.size() > 64) return std::nullopt;
  const std::string word = AsciiLowerCase(typed);
  const size_t allowed = word.size() <= 3 ? 1 : 2;
  std::optional<std::string_view> best;
  size_t best_distance = allowed + 1;
  for (std::string_view candidate : candidates) {
    const size_t d = EditDistance(word, AsciiLowerCase(candidate));
    if (d < best_distance) {
      best = candidate;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace quillfen::cli
