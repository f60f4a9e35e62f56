// A hash of text that is the same on every build and machine.
#ifndef QUILLFEN_COMMON_HASH_H_
#define QUILLFEN_COMMON_HASH_H_

#include <cstdint>
#include <string_view>

namespace quillfen {

// The 64-bit FNV-1a hash of `text`: stable across builds and machines, so
// every run derives the same lock key or name from the same names.
constexpr std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_HASH_H_
