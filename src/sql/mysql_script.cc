#include "sql/mysql_script.h"

#include <array>
#include <string>
#include <vector>

#include "common/ascii.h"

namespace quillfen::sql {
namespace {

// Enough of a statement's first words to tell its kind.
constexpr size_t kWordsKept = 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         (u >= '0' && u <= '9') || u == '_' || u == '$' || u >= 0x80;
}

bool OneOf(const std::string& word,
           std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// What one statement's first code tokens say about it.
struct Statement {
  bool code = false;           // it holds anything but blanks and comments
  bool first_is_word = false;  // its first code token is a word
  bool label = false;          // ... directly followed by ":"
  bool after_first_word = false;
  std::vector<std::string> words;  // the first kWordsKept, upper case

  void Word(std::string_view word) {
    if (!code) first_is_word = true;
    code = true;
    after_first_word = words.empty() && first_is_word;
    if (words.size() < kWordsKept) words.push_back(AsciiUpperCase(word));
  }
  void Other(char c) {
    if (after_first_word && c == ':') label = true;
    after_first_word = false;
    code = true;
  }

  // True when the server runs it as one statement giving one result.
  bool Plain() const {
    if (!first_is_word) return true;
    if (label) return false;
    const std::string& first = words.front();
    if (first == "BEGIN") {
      return words.size() == 1 || (words.size() == 2 && words[1] == "WORK");
    }
    if (OneOf(first, {"DECLARE", "IF", "CASE", "LOOP", "REPEAT", "WHILE", "FOR",
                      "CALL", "EXECUTE", "DELIMITER"})) {
      return false;
    }
    if (first == "SET") return words.size() < 2 || words[1] != "STATEMENT";
    if (first != "CREATE" && first != "ALTER") return true;
    // The kind of object, after what may stand before it (OR REPLACE,
    // DEFINER = ..., ALGORITHM = ..., IF NOT EXISTS, ...).
    for (size_t i = 1; i < words.size(); ++i) {
      if (OneOf(words[i],
                {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT", "PACKAGE"})) {
        return false;
      }
      if (OneOf(words[i],
                {"TABLE", "INDEX", "UNIQUE", "FULLTEXT", "SPATIAL", "VIEW",
                 "DATABASE", "SCHEMA", "USER", "ROLE", "SEQUENCE", "SERVER",
                 "TABLESPACE", "TEMPORARY", "ONLINE", "OFFLINE", "IGNORE"})) {
        return true;
      }
    }
    return false;
  }
};

// Reads `sql` one token at a time.
class Divider {
 public:
  explicit Divider(std::string_view sql) : sql_(sql) {}

  std::optional<MySqlScript> Divide() {
    while (at_ < sql_.size()) {
      if (!Step()) return std::nullopt;
    }
    if (in_executable_) return std::nullopt;
    if (current_.code) {
      if (!current_.Plain()) return std::nullopt;
      ++script_.statements;
      script_.terminated = false;
    }
    if (script_.statements == 0) return std::nullopt;
    return script_;
  }

 private:
  // One token; false when unsure.
  bool Step() {
    const char c = sql_[at_];
    if (in_executable_ && Ahead("*/")) {
      in_executable_ = false;
      at_ += 2;
      return true;
    }
    if (IsBlank(c)) {
      ++at_;
      return true;
    }
    if (c == '\'' || c == '"' || c == '`') return Quoted(c);
    if (c == '#' ||
        (Ahead("--") && (at_ + 2 == sql_.size() ||
                         static_cast<unsigned char>(sql_[at_ + 2]) <= ' '))) {
      if (in_executable_) return false;
      const size_t end = sql_.find('\n', at_);
      script_.ends_in_line_comment = end == std::string_view::npos;
      at_ = script_.ends_in_line_comment ? sql_.size() : end + 1;
      return true;
    }
    if (Ahead("/*")) return Comment();
    if (c == ';') return EndStatement();
    if (IsWordByte(c)) {
      const size_t start = at_;
      while (at_ < sql_.size() && IsWordByte(sql_[at_])) ++at_;
      current_.Word(sql_.substr(start, at_ - start));
      return true;
    }
    current_.Other(c);
    ++at_;
    return true;
  }

  bool Ahead(std::string_view text) const {
    return sql_.substr(at_, text.size()) == text;
  }

  bool Quoted(char quote) {
    if (in_executable_) return false;
    current_.Other(quote);
    for (size_t i = at_ + 1; i < sql_.size(); ++i) {
      if (sql_[i] == '\\' && quote != '`') return false;
      if (sql_[i] != quote) continue;
      if (i + 1 < sql_.size() && sql_[i + 1] == quote) {
        ++i;  // doubled
        continue;
      }
      at_ = i + 1;
      return true;
    }
    return false;  // never closed
  }

  // "/* ... */", or the code of "/*! ... */" and "/*M! ... */".
  bool Comment() {
    if (in_executable_) return false;
    if (Ahead("/*!") || Ahead("/*M!")) {
      // Its content is code: a version number, then statement text.
      at_ += Ahead("/*!") ? 3 : 4;
      while (at_ < sql_.size() && sql_[at_] >= '0' && sql_[at_] <= '9') ++at_;
      in_executable_ = true;
      return true;
    }
    const size_t end = sql_.find("*/", at_ + 2);
    if (end == std::string_view::npos) return false;
    at_ = end + 2;
    return true;
  }

  bool EndStatement() {
    if (in_executable_ || !current_.code || !current_.Plain()) return false;
    ++script_.statements;
    script_.terminated = true;
    current_ = Statement();
    ++at_;
    return true;
  }

  std::string_view sql_;
  size_t at_ = 0;
  bool in_executable_ = false;
  Statement current_;
  MySqlScript script_;
};

}  // namespace

std::optional<MySqlScript> DivideMySqlScript(std::string_view sql) {
  return Divider(sql).Divide();
}

}  // namespace quillfen::sql
