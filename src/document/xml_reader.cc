// Reading the XML form back onto the records: any root name, child elements
// matched by exact name, attributes ignored, text taken untrimmed, one list
// entry per repeated element.
#include <algorithm>
#include <exception>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "document/codec.h"
#include "document/fields.h"

namespace quillfen {
namespace {

// Character data directly inside `element`, references decoded, nothing
// trimmed. Child elements and comments do not count.
std::string TextOf(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node& n : element.children()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      text += n.value();
    }
  }
  return text;
}

template <typename R>
void ReadElement(const pugi::xml_node& element, R* record);

// Decodes one child element into the field of the same name, if any.
class ChildReader {
 public:
  explicit ChildReader(const pugi::xml_node& child)
      : child_(child), name_(child.name()) {}

  void Text(std::string_view key, std::string& field) {
    if (Selected(key)) field = TextOf(child_);
  }
  template <typename R>
  void Record(std::string_view key, R& field) {
    if (Selected(key)) ReadElement(child_, &field);
  }
  template <typename E>
  void List(std::string_view key, std::vector<E>& field) {
    if (Selected(key)) ReadElement(child_, &field.emplace_back());
  }

 private:
  bool Selected(std::string_view key) const { return key == name_; }

  const pugi::xml_node& child_;
  std::string_view name_;
};

template <typename R>
void ReadElement(const pugi::xml_node& element, R* record) {
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    ChildReader reader(child);
    fields::VisitFields(*record, reader);
  }
}

// More element levels than any record has are refused as the JSON reader
// refuses them; the document element is level 1.
constexpr int kMaxNesting = 64;

// True when some element of `doc` lies deeper than kMaxNesting. Walks the
// tree without recursion, however deep it is.
bool TooDeep(const pugi::xml_document& doc) {
  pugi::xml_node node = doc.first_child();
  int depth = 1;
  while (node) {
    if (node.type() == pugi::node_element && depth > kMaxNesting) return true;
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return false;
}

template <typename R>
Status Decode(std::string_view text, R* out) {
  *out = R{};
  try {
    pugi::xml_document doc;
    // Whitespace-only text is kept only where it is an element's whole
    // content, so indentation between elements never reaches a field.
    pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!result) {
      return Status(
          ErrorKind::kFile,
          "invalid XML at byte " +
              // The parser may point one past the last byte.
              std::to_string(std::min<std::size_t>(
                  static_cast<std::size_t>(result.offset), text.size())) +
              ": " + AsciiLowerFirst(result.description()));
    }
    if (TooDeep(doc)) {
      return Status(ErrorKind::kFile,
                    "invalid XML: elements nested more than " +
                        std::to_string(kMaxNesting) + " levels deep");
    }
    ReadElement(doc.document_element(), out);
    return Status::Ok();
  } catch (const std::exception& e) {
    return Status(ErrorKind::kFile,
                  std::string("cannot read XML: ") + e.what());
  }
}

}  // namespace

Status DecodeXml(std::string_view text, Migration* out) {
  return Decode(text, out);
}
Status DecodeXml(std::string_view text, Config* out) {
  return Decode(text, out);
}

}  // namespace quillfen
