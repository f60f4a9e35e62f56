// Secrets (the database password) kept so that no copy outlives its use:
// a Secret is move-only and wipes what it held when it goes or is given a
// new value; it hands out a view, for the connect call alone.
#ifndef QUILLFEN_COMMON_SECRET_H_
#define QUILLFEN_COMMON_SECRET_H_

#include <string>
#include <string_view>

namespace quillfen {

// Overwrites every byte `text` holds (its whole capacity) with zeros in a
// way the compiler does not drop, then empties it.
void WipeSecret(std::string& text);
// The same for the NUL-terminated text at `text` (a client library's copy);
// nothing for null.
void WipeSecret(char* text);

class Secret {
 public:
  Secret() = default;
  // Takes `text` over; what `text` held is wiped.
  explicit Secret(std::string&& text);
  // Takes over what `*text` holds (a field a decoder filled), wiping it.
  static Secret TakeFrom(std::string* text);
  ~Secret() { WipeSecret(text_); }
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  bool empty() const { return text_.empty(); }
  // The secret, NUL-terminated, valid while this Secret lives unchanged;
  // for the call that needs it, never to be copied.
  const char* c_str() const { return text_.c_str(); }
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

// Wipes a string (WipeSecret) when the scope ends, on every way out of it:
// for text that may hold a secret (a configuration file, a URL) and is
// needed only within the scope.
class WipedAtScopeEnd {
 public:
  explicit WipedAtScopeEnd(std::string& text) : text_(text) {}
  ~WipedAtScopeEnd() { WipeSecret(text_); }
  WipedAtScopeEnd(const WipedAtScopeEnd&) = delete;
  WipedAtScopeEnd& operator=(const WipedAtScopeEnd&) = delete;

 private:
  std::string& text_;
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_SECRET_H_
