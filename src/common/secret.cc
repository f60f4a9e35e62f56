#include "common/secret.h"

#include <string.h>

#include <cstring>
#include <utility>

namespace quillfen {

void WipeSecret(std::string& text) {
  // Bytes past the size may still hold an earlier, longer value.
  text.resize(text.capacity());
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

// Moving a std::string may copy it (a short one lives inside the object),
// so the source is wiped whatever the move did.
Secret::Secret(std::string&& text) : text_(std::move(text)) {
  WipeSecret(text);
}

void WipeSecret(char* text) {
  if (text != nullptr) ::explicit_bzero(text, std::strlen(text));
}

Secret Secret::TakeFrom(std::string* text) { return Secret(std::move(*text)); }

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {
  WipeSecret(other.text_);
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    WipeSecret(text_);
    text_ = std::move(other.text_);
    WipeSecret(other.text_);
  }
  return *this;
}

}  // namespace quillfen
