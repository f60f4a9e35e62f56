// Reading the XML form back onto the records: any root name, child elements
// matched by exact name, text taken untrimmed, one list entry per repeated
// element. Migration documents refuse attributes and elements they do not
// define; the configuration ignores them.
#include <algorithm>
#include <exception>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "document/codec.h"
#include "document/fields.h"
#include "document/key_path.h"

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

// `path` names `element`; the document element has the empty path.
Status RefuseAttributes(const pugi::xml_node& element, const KeyPath& path) {
  const pugi::xml_attribute attribute = element.first_attribute();
  if (!attribute) return Status::Ok();
  return Status(
      ErrorKind::kFile,
      "unknown attribute \"" + EscapedKey(attribute.name()) + "\" on " +
          (path.parent == nullptr ? std::string("the root element")
                                  : "element \"" + path.Text() + "\"") +
          " (a migration document has no attributes)");
}

// A text field's element in a migration document: text only.
Status RefuseInsideText(const pugi::xml_node& element, const KeyPath& path) {
  QF_RETURN_IF_ERROR(RefuseAttributes(element, path));
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    const KeyPath inner{&path, child.name()};
    return Status(ErrorKind::kFile, "unknown element \"" + inner.Text() +
                                        "\" (\"" + path.Text() +
                                        "\" takes text only)");
  }
  return Status::Ok();
}

template <typename R>
Status ReadElement(const pugi::xml_node& element, const KeyPath& path,
                   R* record);

// Decodes one child element into the field of the same name, if any.
// `parent` is the path of the element holding it; `strict` whether that
// element's record refuses what it does not define.
class ChildReader {
 public:
  ChildReader(const pugi::xml_node& child, const KeyPath& parent, bool strict)
      : child_(child), name_(child.name()), parent_(parent), strict_(strict) {}
  bool matched() const { return matched_; }
  const Status& status() const { return status_; }

  void Text(std::string_view key, std::string& field) {
    if (!Selected(key)) return;
    if (strict_) status_ = RefuseInsideText(child_, KeyPath{&parent_, key});
    field = TextOf(child_);
  }
  void Flag(std::string_view key, std::string& field, std::string_view word) {
    if (!Selected(key)) return;
    const KeyPath path{&parent_, key};
    if (strict_) status_ = RefuseInsideText(child_, path);
    const std::string text = TextOf(child_);
    if (text == "true" || text == "false") {
      field = fields::FlagText(text == "true", word);
    } else if (status_.ok()) {
      status_ = Status(ErrorKind::kFile,
                       "element \"" + path.Text() + "\" is not true or false");
    }
  }
  template <typename R>
  void Record(std::string_view key, R& field) {
    if (Selected(key)) status_ = ReadElement(child_, {&parent_, key}, &field);
  }
  template <typename E>
  void List(std::string_view key, std::vector<E>& field) {
    if (!Selected(key)) return;
    const KeyPath list{&parent_, key};
    const KeyPath entry{&list, {}, field.size(), true};
    status_ = ReadElement(child_, entry, &field.emplace_back());
  }

 private:
  bool Selected(std::string_view key) {
    if (key != name_) return false;
    matched_ = true;
    return true;
  }

  const pugi::xml_node& child_;
  std::string_view name_;
  const KeyPath& parent_;
  const bool strict_;
  bool matched_ = false;
  Status status_;
};

template <typename R>
Status ReadElement(const pugi::xml_node& element, const KeyPath& path,
                   R* record) {
  constexpr bool strict = fields::kRefusesUnknownKeys<R>;
  if (strict) QF_RETURN_IF_ERROR(RefuseAttributes(element, path));
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    ChildReader reader(child, path, strict);
    fields::VisitFields(*record, reader);
    QF_RETURN_IF_ERROR(reader.status());
    if (strict && !reader.matched()) {
      return UnknownKeyError("element", KeyPath{&path, child.name()}, path,
                             fields::FieldKeys<R>());
    }
  }
  return Status::Ok();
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
    return ReadElement(doc.document_element(), KeyPath{}, out);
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
