// The word a user probably meant.
#ifndef QUILLFEN_CLI_SUGGESTION_H_
#define QUILLFEN_CLI_SUGGESTION_H_

#include <optional>
#include <string_view>
#include <vector>

namespace quillfen::cli {

// The candidate closest to `typed` when one is close: letter case ignored,
// at most one edit (a letter added, dropped, changed, or two neighbours
// swapped) for words of up to 3 letters, two for longer ones. The first
// of equally close candidates wins; nullopt when none is close.
std::optional<std::string_view> ClosestWord(
    std::string_view typed, const std::vector<std::string_view>& candidates);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SUGGESTION_H_
