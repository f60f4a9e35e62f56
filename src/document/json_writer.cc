// The JSON form: members in field order, empty text and empty lists left
// out, laid out with prefix " " and indent "  ", no final line feed.
#include <string>
#include <vector>

#include "document/codec.h"
#include "document/escape.h"
#include "document/fields.h"

namespace quillfen {
namespace {

// Line feed, the prefix, and the indent `depth` times.
void Break(std::string* out, int depth) {
  *out += "\n ";
  out->append(static_cast<std::size_t>(depth) * 2, ' ');
}

template <typename R>
void WriteObject(std::string* out, const R& record, int depth);

// Writes the members of one object, each on its own line at `depth`.
class MemberWriter {
 public:
  MemberWriter(std::string* out, int depth) : out_(out), depth_(depth) {}
  bool wrote_any() const { return wrote_any_; }

  void Text(std::string_view key, const std::string& value) {
    if (value.empty()) return;
    Key(key);
    AppendJsonString(out_, value);
  }

  void Flag(std::string_view key, const std::string& value, std::string_view) {
    if (value.empty()) return;
    Key(key);
    *out_ += value;  // the literal true or false
  }

  template <typename R>
  void Record(std::string_view key, const R& record) {
    if constexpr (fields::kOmittedWhenEmpty<R>) {
      if (record == R{}) return;
    }
    Key(key);
    WriteObject(out_, record, depth_);
  }

  template <typename E>
  void List(std::string_view key, const std::vector<E>& entries) {
    if (entries.empty()) return;
    Key(key);
    *out_ += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) *out_ += ',';
      Break(out_, depth_ + 1);
      WriteObject(out_, entries[i], depth_ + 1);
    }
    Break(out_, depth_);
    *out_ += ']';
  }

 private:
  void Key(std::string_view key) {
    if (wrote_any_) *out_ += ',';
    wrote_any_ = true;
    Break(out_, depth_);
    AppendJsonString(out_, key);
    *out_ += ": ";
  }

  std::string* out_;
  int depth_;
  bool wrote_any_ = false;
};

// `depth` is the depth of the line the opening brace stands on; an object
// without members stays "{}".
template <typename R>
void WriteObject(std::string* out, const R& record, int depth) {
  *out += '{';
  MemberWriter members(out, depth + 1);
  fields::VisitFields(record, members);
  if (members.wrote_any()) Break(out, depth);
  *out += '}';
}

template <typename R>
std::string Encode(const R& record) {
  std::string out;
  WriteObject(&out, record, 0);
  return out;
}

}  // namespace

std::string EncodeJson(const Migration& m) { return Encode(m); }
std::string EncodeJson(const Config& c) { return Encode(c); }

}  // namespace quillfen
