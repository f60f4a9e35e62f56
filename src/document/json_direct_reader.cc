// Reading JSON straight onto the records. Every check here mirrors one of
// the JSON library's: where this reader cannot be sure it agrees, it gives
// up and the tree reader has the last word (json_readers.h).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "document/fields.h"
#include "document/json_keys.h"
#include "document/json_readers.h"

namespace quillfen {
namespace {

// Deeper documents are left to the tree reader, which refuses them.
constexpr int kMaxDepth = kMaxNesting;

// Members of one object that may select a field; more is left to the tree
// reader too.
constexpr std::size_t kMaxSelections = 32;

class DirectReader {
 public:
  explicit DirectReader(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  template <typename R>
  bool Document(R* out) {
    SkipSpace();
    if (!Consume('{') || !Object(out, 1)) return false;
    SkipSpace();
    return p_ == end_;
  }

  // The members after an object's "{", up to and including its "}".
  template <typename R>
  bool Object(R* record, int depth);

  // An array of objects or nulls, each null an empty entry.
  template <typename E>
  bool Array(std::vector<E>* list, int depth);

  bool String(std::string* out);

  bool TryNull() { return TryWord("null"); }
  bool TryTrue() { return TryWord("true"); }
  bool TryFalse() { return TryWord("false"); }
  bool Consume(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  void SkipSpace() {
    while (p_ != end_ &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
      ++p_;
    }
  }

 private:
  bool Key(std::string_view* key);
  bool SkipValue(int depth);
  bool Escape(std::string* out);
  bool Hex4(unsigned* value);
  bool Utf8Sequence();
  bool TryWord(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;  // text of members nobody reads
};

// Reads the value of the member whose key selected field `target`.
class FieldReader {
 public:
  FieldReader(DirectReader& in, int target, int depth)
      : in_(in), target_(target), depth_(depth) {}
  bool ok() const { return ok_; }

  void Text(std::string_view, std::string& field) {
    if (!Selected()) return;
    if (in_.TryNull()) {
      field.clear();
    } else {
      ok_ = in_.String(&field);
    }
  }

  void Flag(std::string_view, std::string& field, std::string_view word) {
    if (!Selected()) return;
    if (in_.TryNull()) {
      field.clear();
    } else if (in_.TryTrue()) {
      field = fields::FlagText(true, word);
    } else if (in_.TryFalse()) {
      field = fields::FlagText(false, word);
    } else {
      ok_ = false;  // the tree reader words it
    }
  }

  template <typename R>
  void Record(std::string_view, R& field) {
    if (!Selected()) return;
    field = R{};
    if (in_.TryNull()) return;
    ok_ = in_.Consume('{') && in_.Object(&field, depth_ + 1);
  }

  template <typename E>
  void List(std::string_view, std::vector<E>& field) {
    if (!Selected()) return;
    field.clear();
    if (in_.TryNull()) return;
    ok_ = in_.Array(&field, depth_ + 1);
  }

 private:
  bool Selected() { return index_++ == target_; }

  DirectReader& in_;
  int target_;
  int depth_;
  int index_ = 0;
  bool ok_ = true;
};

template <typename R>
bool DirectReader::Object(R* record, int depth) {
  if (depth > kMaxDepth) return false;
  const std::vector<std::string_view>& keys = fields::FieldKeys<R>();
  std::array<std::string_view, kMaxSelections> selected;
  std::size_t selections = 0;
  SkipSpace();
  if (Consume('}')) return true;
  while (true) {
    SkipSpace();
    std::string_view key;
    if (!Key(&key)) return false;
    SkipSpace();
    if (!Consume(':')) return false;
    SkipSpace();
    const int target = json_keys::MatchField(keys, key);
    if (target < 0) {
      // The tree reader words the refusal.
      if constexpr (fields::kRefusesUnknownKeys<R>) return false;
      if (!SkipValue(depth + 1)) return false;
    } else {
      for (std::size_t i = 0; i < selections; ++i) {
        if (selected[i] == key) return false;
      }
      if (selections == selected.size()) return false;
      selected[selections++] = key;
      FieldReader reader(*this, target, depth);
      fields::VisitFields(*record, reader);
      if (!reader.ok()) return false;
    }
    SkipSpace();
    if (Consume(',')) continue;
    return Consume('}');
  }
}

template <typename E>
bool DirectReader::Array(std::vector<E>* list, int depth) {
  if (depth > kMaxDepth || !Consume('[')) return false;
  SkipSpace();
  if (Consume(']')) return true;
  while (true) {
    SkipSpace();
    E& entry = list->emplace_back();
    if (!TryNull() && !(Consume('{') && Object(&entry, depth + 1))) {
      return false;
    }
    SkipSpace();
    if (Consume(',')) continue;
    return Consume(']');
  }
}

// A key without escapes, as the file spells it; a key with one is left to
// the tree reader.
bool DirectReader::Key(std::string_view* key) {
  if (!Consume('"')) return false;
  const char* start = p_;
  while (p_ != end_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      *key = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c < 0x20 || c == '\\') return false;
    if (c >= 0x80) {
      if (!Utf8Sequence()) return false;
    } else {
      ++p_;
    }
  }
  return false;
}

bool DirectReader::String(std::string* out) {
  if (!Consume('"')) return false;
  out->clear();
  const char* run = p_;  // bytes copied as they stand
  while (p_ != end_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out->append(run, p_);
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      out->append(run, p_);
      if (!Escape(out)) return false;
      run = p_;
    } else if (c >= 0x80) {
      if (!Utf8Sequence()) return false;
    } else {
      ++p_;
    }
  }
  return false;
}

bool DirectReader::Escape(std::string* out) {
  ++p_;  // the backslash
  if (p_ == end_) return false;
  const char c = *p_++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out->push_back(c);
      return true;
    case 'b':
      out->push_back('\b');
      return true;
    case 'f':
      out->push_back('\f');
      return true;
    case 'n':
      out->push_back('\n');
      return true;
    case 'r':
      out->push_back('\r');
      return true;
    case 't':
      out->push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  unsigned code = 0;
  if (!Hex4(&code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
  if (code >= 0xD800 && code <= 0xDBFF) {  // must pair with a low surrogate
    unsigned low = 0;
    if (!TryWord("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendUtf8(out, code);
  return true;
}

bool DirectReader::Hex4(unsigned* value) {
  if (end_ - p_ < 4) return false;
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = *p_++;
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  *value = v;
  return true;
}

// One well-formed UTF-8 sequence of two to four bytes: no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool DirectReader::Utf8Sequence() {
  char32_t code_point = 0;
  const std::size_t n = DecodeUtf8(
      std::string_view(p_, static_cast<std::size_t>(end_ - p_)), &code_point);
  if (n < 2) return false;
  p_ += n;
  return true;
}

// A value no field takes: read for its syntax only. Numbers are left to
// the tree reader, whose rules for them (and their overflow) are its own.
bool DirectReader::SkipValue(int depth) {
  if (depth > kMaxDepth || p_ == end_) return false;
  switch (*p_) {
    case '"':
      return String(&scratch_);
    case 't':
      return TryWord("true");
    case 'f':
      return TryWord("false");
    case 'n':
      return TryNull();
    case '[':
      ++p_;
      SkipSpace();
      if (Consume(']')) return true;
      while (true) {
        SkipSpace();
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Consume(',')) continue;
        return Consume(']');
      }
    case '{':
      ++p_;
      SkipSpace();
      if (Consume('}')) return true;
      while (true) {
        SkipSpace();
        if (!String(&scratch_)) return false;
        SkipSpace();
        if (!Consume(':')) return false;
        SkipSpace();
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Consume(',')) continue;
        return Consume('}');
      }
    default:
      return false;
  }
}

template <typename R>
bool Decode(std::string_view text, R* out) {
  *out = R{};
  return DirectReader(text).Document(out);
}

}  // namespace

bool DecodeJsonDirect(std::string_view text, Migration* out) {
  return Decode(text, out);
}
bool DecodeJsonDirect(std::string_view text, Config* out) {
  return Decode(text, out);
}

}  // namespace quillfen
