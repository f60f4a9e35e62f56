#include "fleet/targets_file.h"

#include <map>

namespace quillfen::fleet {
namespace {

constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxSchema = 63;  // PostgreSQL's names
constexpr std::string_view kSchemaField = "schema=";

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A byte that would move the cursor or colour the screen when a line of
// output names the target: anything below a blank but the tab, and DEL.
bool IsControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// The fields of a line, up to a field that starts a comment.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

class LineReader {
 public:
  LineReader(std::string_view path, int number)
      : path_(path), number_(number) {}

  Status Fail(const std::string& what) const {
    return Status::Usage(std::string(path_) + ":" + std::to_string(number_) +
                         ": " + what);
  }

  // The target of `fields` (at least one), or the line's error.
  Result<TargetLine> Read(const std::vector<std::string_view>& fields) const {
    TargetLine t;
    t.line = number_;
    bool have_url = false;
    for (std::string_view f : fields) {
      if (f.starts_with(kSchemaField)) {
        if (!have_url) return Fail("the schema comes after the URL");
        if (!t.schema.empty()) return Fail("two schemas on one line");
        QF_RETURN_IF_ERROR(Schema(f.substr(kSchemaField.size()), &t.schema));
      } else if (f.find(':') != std::string_view::npos) {
        // Only a URL holds a ":"; it is never quoted, as it may hold a
        // password.
        if (have_url) return Fail("two URLs on one line (one target a line)");
        t.url = std::string(f);
        have_url = true;
      } else if (!have_url && t.name.empty()) {
        QF_RETURN_IF_ERROR(Name(f, &t.name));
      } else {
        return Fail(std::string(have_url ? "unknown field after the URL"
                                         : "two names on one line") +
                    " (a line is [NAME] URL [schema=SCHEMA])");
      }
    }
    if (!have_url) {
      return Fail("no database URL (a line is [NAME] URL [schema=SCHEMA])");
    }
    return t;
  }

 private:
  Status Name(std::string_view f, std::string* name) const {
    if (f.size() > kMaxName) {
      return Fail("the name is longer than " + std::to_string(kMaxName) +
                  " characters");
    }
    for (char c : f) {
      if (!NameChar(c)) {
        return Fail("the name \"" + std::string(f) +
                    "\" holds a character other than letters, digits, \".\", "
                    "\"_\" and \"-\"");
      }
    }
    *name = std::string(f);
    return Status::Ok();
  }

  Status Schema(std::string_view s, std::string* schema) const {
    if (s.empty()) return Fail("schema= without a schema");
    if (s.size() > kMaxSchema) {
      return Fail("the schema is longer than PostgreSQL's " +
                  std::to_string(kMaxSchema) + " bytes");
    }
    *schema = std::string(s);
    return Status::Ok();
  }

  std::string_view path_;
  int number_;
};

}  // namespace

Result<std::vector<TargetLine>> ParseTargetsFile(std::string_view text,
                                                 std::string_view path) {
  std::vector<TargetLine> targets;
  std::map<std::string, int> names;  // name to the line that gave it
  int number = 0;
  // The byte order mark some editors put first.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const LineReader reader(path, number);
    for (char c : line) {
      if (IsControl(c)) return reader.Fail("a control character");
    }
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    QF_ASSIGN_OR_RETURN(TargetLine t, reader.Read(fields));
    if (!t.name.empty()) {
      auto [it, fresh] = names.emplace(t.name, number);
      if (!fresh) {
        return reader.Fail("the name \"" + t.name + "\" is taken by line " +
                           std::to_string(it->second));
      }
    }
    targets.push_back(std::move(t));
  }
  if (targets.empty()) {
    return Status::Usage(std::string(path) + ": names no target");
  }
  return targets;
}

}  // namespace quillfen::fleet
