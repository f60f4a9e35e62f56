// The XML form: root element named after the record, one element per
// present field in field order, one element per list entry, no attributes,
// no self-closing tags, no declaration, no final line feed.
#include <string>
#include <vector>

#include "document/codec.h"
#include "document/escape.h"
#include "document/fields.h"

namespace quillfen {
namespace {

// Every start tag but the document's first begins a new line; each line
// starts with the prefix " " and the indent "  " `depth` times.
void LineStart(std::string* out, int depth) {
  if (!out->empty()) *out += '\n';
  *out += ' ';
  out->append(static_cast<std::size_t>(depth) * 2, ' ');
}

void StartTag(std::string* out, std::string_view name, int depth) {
  LineStart(out, depth);
  *out += '<';
  out->append(name);
  *out += '>';
}

void EndTag(std::string* out, std::string_view name) {
  *out += "</";
  out->append(name);
  *out += '>';
}

template <typename R>
void WriteElement(std::string* out, std::string_view name, const R& record,
                  int depth);

// Writes the child elements of one element at `depth`.
class ChildWriter {
 public:
  ChildWriter(std::string* out, int depth) : out_(out), depth_(depth) {}
  bool wrote_any() const { return wrote_any_; }

  void Text(std::string_view key, const std::string& value) {
    if (value.empty()) return;
    wrote_any_ = true;
    StartTag(out_, key, depth_);
    AppendXmlText(out_, value);
    EndTag(out_, key);
  }

  void Flag(std::string_view key, const std::string& value, std::string_view) {
    Text(key, value);
  }

  template <typename R>
  void Record(std::string_view key, const R& record) {
    if constexpr (fields::kOmittedWhenEmpty<R>) {
      if (record == R{}) return;
    }
    wrote_any_ = true;
    WriteElement(out_, key, record, depth_);
  }

  template <typename E>
  void List(std::string_view key, const std::vector<E>& entries) {
    for (const E& entry : entries) Record(key, entry);
  }

 private:
  std::string* out_;
  int depth_;
  bool wrote_any_ = false;
};

// An element without children keeps its end tag on the start tag's line.
template <typename R>
void WriteElement(std::string* out, std::string_view name, const R& record,
                  int depth) {
  StartTag(out, name, depth);
  ChildWriter children(out, depth + 1);
  fields::VisitFields(record, children);
  if (children.wrote_any()) LineStart(out, depth);
  EndTag(out, name);
}

template <typename R>
std::string Encode(const R& record) {
  std::string out;
  WriteElement(&out, fields::RootName(record), record, 0);
  return out;
}

}  // namespace

std::string EncodeXml(const Migration& m) { return Encode(m); }
std::string EncodeXml(const Config& c) { return Encode(c); }

}  // namespace quillfen
