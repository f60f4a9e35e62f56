// The direction of a pass over the migrations.
#ifndef QUILLFEN_COMMON_DIRECTION_H_
#define QUILLFEN_COMMON_DIRECTION_H_

#include <string_view>

namespace quillfen {

enum class Direction { kUp, kDown };

// "up" or "down", as commands and messages spell it.
constexpr std::string_view DirectionWord(Direction d) {
  return d == Direction::kUp ? "up" : "down";
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_DIRECTION_H_
