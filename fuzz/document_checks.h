// The invariants of the document codecs (document/codec.h), for any record
// type R (Migration, Config), checked by the fuzz targets:
//
//   JSON readers: when the direct reader takes a text, the tree reader takes
//   it too and gives the equal record; DecodeJson says what the tree reader
//   says; an error message has one of the documented forms, with an offset
//   inside the text. A Config takes whatever a Migration takes.
//   XML reader: an error message has one of the documented forms; a Config
//   takes whatever a Migration takes.
//   Writers: what a writer writes, both readers of its form read back to
//   the record, each text as the writer keeps it (KeptByJson, KeptByXml);
//   neither form ends with a line feed; XML has no self-closing tags.
//   Records read from JSON come back exactly (JSON text is UTF-8, and the
//   JSON writer keeps all of it).
#ifndef QUILLFEN_FUZZ_DOCUMENT_CHECKS_H_
#define QUILLFEN_FUZZ_DOCUMENT_CHECKS_H_

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "common/document_format.h"
#include "common/status.h"
#include "document/codec.h"
#include "document/fields.h"
#include "document/json_readers.h"
#include "fuzz/fuzz_check.h"

namespace quillfen::fuzz {

// Applies `map` to every text of a record, nested records and list entries
// included.
template <typename Map>
class TextMapper {
 public:
  explicit TextMapper(Map map) : map_(map) {}
  void Text(std::string_view, std::string& text) { text = map_(text); }
  // A flag's word is ASCII, which both writers keep.
  void Flag(std::string_view, std::string&, std::string_view) {}
  template <typename R>
  void Record(std::string_view, R& record) {
    fields::VisitFields(record, *this);
  }
  template <typename E>
  void List(std::string_view, std::vector<E>& list) {
    for (E& entry : list) fields::VisitFields(entry, *this);
  }

 private:
  Map map_;
};

template <typename R, typename Map>
R MapTexts(R record, Map map) {
  TextMapper<Map> mapper(map);
  fields::VisitFields(record, mapper);
  return record;
}

// True when `message` is `prefix` followed by a decimal offset no larger
// than `size` and ": " and some reason.
inline bool OffsetMessage(std::string_view message, std::string_view prefix,
                          std::size_t size) {
  if (!message.starts_with(prefix)) return false;
  message.remove_prefix(prefix.size());
  std::size_t offset = 0;
  const char* end = message.data() + message.size();
  auto [ptr, ec] = std::from_chars(message.data(), end, offset);
  if (ec != std::errc() || ptr == message.data() || offset > size) {
    return false;
  }
  message.remove_prefix(static_cast<std::size_t>(ptr - message.data()));
  return message.starts_with(": ") && message.size() > 2;
}

inline void CheckJsonError(std::string_view text, const Status& s) {
  FUZZ_CHECK(s.kind() == ErrorKind::kFile);
  const std::string& m = s.message();
  FUZZ_CHECK_WITH(OffsetMessage(m, "invalid JSON at byte ", text.size()) ||
                      (m.starts_with("invalid JSON: ") && m.size() > 14) ||
                      m.starts_with("member \"") || m.starts_with("entry \"") ||
                      m.starts_with("unknown member \"") ||
                      m == "the JSON document is not an object",
                  m);
}

inline void CheckXmlError(std::string_view text, const Status& s) {
  FUZZ_CHECK(s.kind() == ErrorKind::kFile);
  const std::string& m = s.message();
  FUZZ_CHECK_WITH(OffsetMessage(m, "invalid XML at byte ", text.size()) ||
                      m.starts_with("invalid XML: ") ||
                      m.starts_with("unknown element \"") ||
                      m.starts_with("element \"") ||
                      m.starts_with("unknown attribute \"") ||
                      m.starts_with("cannot read XML: "),
                  m + " (text of " + std::to_string(text.size()) + " bytes)");
}

// EncodeJson, then both JSON readers: each gives `record` with its texts as
// the JSON writer keeps them.
template <typename R>
void CheckJsonRoundTrip(const R& record) {
  const std::string text = EncodeJson(record);
  FUZZ_CHECK(!text.empty() && text.back() != '\n');
  const R want = MapTexts(record, KeptByJson);
  R direct, tree;
  FUZZ_CHECK(DecodeJsonDirect(text, &direct));
  FUZZ_CHECK(direct == want);
  FUZZ_CHECK(DecodeJsonTree(text, &tree).ok());
  FUZZ_CHECK(tree == want);
}

// EncodeXml, then DecodeXml: gives `record` with its texts as the XML
// writer keeps them.
template <typename R>
void CheckXmlRoundTrip(const R& record) {
  const std::string text = EncodeXml(record);
  FUZZ_CHECK(!text.empty() && text.back() != '\n');
  FUZZ_CHECK(text.find("/>") == std::string::npos);
  const R want = MapTexts(record, KeptByXml);
  R back;
  FUZZ_CHECK(DecodeXml(text, &back).ok());
  FUZZ_CHECK(back == want);
  // U+FFFD is written as it stands, so what the writer keeps it writes the
  // same way.
  FUZZ_CHECK(EncodeXml(want) == text);
}

// A text offered as a JSON document of R.
template <typename R>
void CheckJsonDocument(std::string_view text) {
  R tree;
  const Status tree_status = DecodeJsonTree(text, &tree);
  R direct;
  if (DecodeJsonDirect(text, &direct)) {
    FUZZ_CHECK(tree_status.ok());
    FUZZ_CHECK(direct == tree);
  }
  R decoded;
  const Status status = DecodeJson(text, &decoded);
  FUZZ_CHECK(status.ok() == tree_status.ok());
  FUZZ_CHECK(status.message() == tree_status.message());
  if (!status.ok()) {
    CheckJsonError(text, status);
    return;
  }
  FUZZ_CHECK(decoded == tree);
  // Everything a JSON reader gives back is well-formed UTF-8, which the
  // writer keeps whole: the record comes back exactly.
  FUZZ_CHECK(MapTexts(tree, KeptByJson) == tree);
  CheckJsonRoundTrip(tree);
  CheckXmlRoundTrip(tree);
}

// A text offered as an XML document of R.
template <typename R>
void CheckXmlDocument(std::string_view text) {
  R record;
  const Status status = DecodeXml(text, &record);
  if (!status.ok()) {
    CheckXmlError(text, status);
    return;
  }
  CheckXmlRoundTrip(record);
  CheckJsonRoundTrip(record);
}

// A text that reads as a Migration reads as a Config too: the configuration
// ignores the keys it does not define, which are all a migration has.
inline void CheckConfigTakesMigrations(std::string_view text,
                                       DocumentFormat format) {
  const bool json = format == DocumentFormat::kJson;
  Migration m;
  if (!(json ? DecodeJson(text, &m) : DecodeXml(text, &m)).ok()) return;
  Config c;
  FUZZ_CHECK((json ? DecodeJson(text, &c) : DecodeXml(text, &c)).ok());
  FUZZ_CHECK(c == Config{});
}

}  // namespace quillfen::fuzz

#endif  // QUILLFEN_FUZZ_DOCUMENT_CHECKS_H_
