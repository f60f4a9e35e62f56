// Reading the JSON form back onto the records through the library's tree:
// exact key first, else the first field equal ignoring ASCII case; unknown
// members refused in migration documents and ignored in the configuration;
// null leaves a field empty; any other kind than the field expects is an
// error.
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/codec.h"
#include "document/fields.h"
#include "document/json_keys.h"
#include "document/json_readers.h"
#include "document/key_path.h"

namespace quillfen {
namespace {

// Keeps member order, so of two members that land on one field the later
// wins.
using Json = nlohmann::ordered_json;

using Path = KeyPath;

template <typename R>
Status ReadObject(const Json& object, const Path& path, R* record);

// Decodes one member's value into the field numbered `target`; `path` names
// the member in messages.
class MemberReader {
 public:
  MemberReader(int target, const Json& value, const Path& path)
      : target_(target), value_(value), path_(path) {}
  const Status& status() const { return status_; }

  void Text(std::string_view, std::string& field) {
    if (!Selected()) return;
    if (value_.is_null()) {
      field.clear();
    } else if (value_.is_string()) {
      field = value_.get_ref<const std::string&>();
    } else {
      status_ = WrongKind("member", path_, "a string");
    }
  }

  void Flag(std::string_view, std::string& field, std::string_view word) {
    if (!Selected()) return;
    if (value_.is_null()) {
      field.clear();
    } else if (value_.is_boolean()) {
      field = fields::FlagText(value_.get<bool>(), word);
    } else {
      status_ = WrongKind("member", path_, "true or false");
    }
  }

  template <typename R>
  void Record(std::string_view, R& field) {
    if (!Selected()) return;
    field = R{};
    if (value_.is_null()) return;
    if (!value_.is_object()) {
      status_ = WrongKind("member", path_, "an object");
      return;
    }
    status_ = ReadObject(value_, path_, &field);
  }

  template <typename E>
  void List(std::string_view, std::vector<E>& field) {
    if (!Selected()) return;
    field.clear();
    if (value_.is_null()) return;
    if (!value_.is_array()) {
      status_ = WrongKind("member", path_, "an array");
      return;
    }
    for (std::size_t i = 0; i < value_.size() && status_.ok(); ++i) {
      const Path entry_path{&path_, {}, i, true};
      const Json& entry = value_[i];
      E& out = field.emplace_back();
      if (entry.is_object()) {
        status_ = ReadObject(entry, entry_path, &out);
      } else if (!entry.is_null()) {
        status_ = WrongKind("entry", entry_path, "an object");
      }
    }
  }

 private:
  bool Selected() { return index_++ == target_; }
  static Status WrongKind(const char* what, const Path& path,
                          const char* expected) {
    return Status(ErrorKind::kFile, std::string(what) + " \"" + path.Text() +
                                        "\" is not " + expected);
  }

  int target_;
  int index_ = 0;
  const Json& value_;
  const Path& path_;
  Status status_;
};

template <typename R>
Status ReadObject(const Json& object, const Path& path, R* record) {
  const std::vector<std::string_view>& keys = fields::FieldKeys<R>();
  for (auto member = object.begin(); member != object.end(); ++member) {
    const std::string& key = member.key();
    int target = json_keys::MatchField(keys, key);
    const Path member_path{&path, key};
    if (target < 0) {
      if constexpr (fields::kRefusesUnknownKeys<R>) {
        return UnknownKeyError("member", member_path, path, keys);
      }
      continue;
    }
    MemberReader reader(target, member.value(), member_path);
    fields::VisitFields(*record, reader);
    QF_RETURN_IF_ERROR(reader.status());
  }
  return Status::Ok();
}

// "unexpected '}'" out of the library's "[json.exception.parse_error.101]
// parse error at line 1, column 8: syntax error while parsing object key -
// unexpected '}'; expected string literal".
std::string ParseErrorReason(std::string_view what) {
  std::size_t dash = what.find(" - ");
  if (dash != std::string_view::npos) {
    what.remove_prefix(dash + 3);
  } else if (std::size_t colon = what.find(": "); colon != what.npos) {
    what.remove_prefix(colon + 2);
  }
  return std::string(what.substr(0, what.find("; ")));
}

// "number overflow parsing '1e999'" out of "[json.exception...] number...".
std::string LibraryMessage(std::string_view what) {
  std::size_t bracket = what.find("] ");
  if (what.starts_with("[") && bracket != what.npos) {
    what.remove_prefix(bracket + 2);
  }
  return std::string(what);
}

// The offset of the bracket that opens a level deeper than kMaxNesting
// (the document's own object is level 1), or npos. Text in strings is
// skipped; malformed text is left for the parser to word.
std::size_t TooDeepAt(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

template <typename R>
Status Decode(std::string_view text, R* out) {
  *out = R{};
  // The library's tree is built and torn down recursively: nesting deep
  // enough to be of no use in a document would overflow the stack.
  if (std::size_t at = TooDeepAt(text); at != std::string_view::npos) {
    return Status(ErrorKind::kFile,
                  "invalid JSON at byte " + std::to_string(at) +
                      ": nested more than " + std::to_string(kMaxNesting) +
                      " levels deep");
  }
  try {
    Json doc = Json::parse(text.begin(), text.end());
    if (!doc.is_object()) {
      return Status(ErrorKind::kFile, "the JSON document is not an object");
    }
    return ReadObject(doc, Path{}, out);
  } catch (const Json::parse_error& e) {
    std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    return Status(ErrorKind::kFile, "invalid JSON at byte " +
                                        std::to_string(offset) + ": " +
                                        ParseErrorReason(e.what()));
  } catch (const std::exception& e) {
    return Status(ErrorKind::kFile,
                  "invalid JSON: " + LibraryMessage(e.what()));
  }
}

}  // namespace

Status DecodeJsonTree(std::string_view text, Migration* out) {
  return Decode(text, out);
}
Status DecodeJsonTree(std::string_view text, Config* out) {
  return Decode(text, out);
}

// Most documents are read directly; the tree reader takes the rest and
// words every error.
Status DecodeJson(std::string_view text, Migration* out) {
  if (DecodeJsonDirect(text, out)) return Status::Ok();
  return DecodeJsonTree(text, out);
}
Status DecodeJson(std::string_view text, Config* out) {
  if (DecodeJsonDirect(text, out)) return Status::Ok();
  return DecodeJsonTree(text, out);
}

}  // namespace quillfen
