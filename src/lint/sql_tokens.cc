#include "lint/sql_tokens.h"

#include <cctype>

#include "common/ascii.h"

namespace quillfen::lint {
namespace {

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

class Lexer {
 public:
  Lexer(std::string_view sql, Lexicon lexicon) : sql_(sql), lexicon_(lexicon) {}

  std::vector<TokenStatement> Run() {
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (StartsComment()) {
        SkipComment();
      } else if (c == ';' && depth_ == 0) {
        ++pos_;
        EndStatement();
      } else {
        NextToken();
      }
    }
    EndStatement();
    return std::move(statements_);
  }

 private:
  bool StartsComment() const {
    const char c = sql_[pos_];
    const char next = pos_ + 1 < sql_.size() ? sql_[pos_ + 1] : '\0';
    if (c == '-' && next == '-') return true;
    if (c == '/' && next == '*') return true;
    return c == '#' && lexicon_ == Lexicon::kMySQL;
  }

  void SkipComment() {
    if (sql_[pos_] == '/') {
      const std::size_t end = sql_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
      return;
    }
    const std::size_t end = sql_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
  }

  // Text up to the closing `close`; a doubled one stands for itself, and in
  // MySQL literals "\" escapes the next character.
  std::string Quoted(char close, bool backslash) {
    std::string text;
    ++pos_;
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_++];
      if (backslash && c == '\\' && pos_ < sql_.size()) {
        text += sql_[pos_++];
      } else if (c == close) {
        if (pos_ < sql_.size() && sql_[pos_] == close && close != ']') {
          text += close;
          ++pos_;
        } else {
          return text;
        }
      } else {
        text += c;
      }
    }
    return text;
  }

  void NextToken() {
    if (tokens_.empty()) start_ = pos_;
    const char c = sql_[pos_];
    const bool mysql = lexicon_ == Lexicon::kMySQL;
    if (c == '\'') {
      Add(Token::Kind::kString, Quoted('\'', mysql));
    } else if (c == '"') {
      // MySQL reads "..." as a text literal unless ANSI_QUOTES is set; a
      // name is what the rules need it for, so both read as one.
      Add(Token::Kind::kQuoted, Quoted('"', mysql));
    } else if (c == '`') {
      Add(Token::Kind::kQuoted, Quoted('`', false));
    } else if (c == '[' && !mysql) {
      Add(Token::Kind::kQuoted, Quoted(']', false));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = pos_;
      while (pos_ < sql_.size() &&
             (IsWordChar(sql_[pos_]) || sql_[pos_] == '.'))
        ++pos_;
      Add(Token::Kind::kNumber, std::string(sql_.substr(start, pos_ - start)));
    } else if (IsWordChar(c)) {
      const std::size_t start = pos_;
      while (pos_ < sql_.size() && IsWordChar(sql_[pos_])) ++pos_;
      Add(Token::Kind::kWord, std::string(sql_.substr(start, pos_ - start)));
    } else {
      ++pos_;
      Add(Token::Kind::kSymbol, std::string(1, c));
    }
    end_ = pos_;
  }

  void Add(Token::Kind kind, std::string text) {
    tokens_.push_back({kind, std::move(text)});
    TrackBody(tokens_.back());
  }

  // Inside a trigger or routine body "BEGIN ... END" a ";" ends nothing.
  // CASE ... END nests there too; IF, LOOP, WHILE and REPEAT close with END
  // and their own word, so that pair counts for neither.
  void TrackBody(const Token& t) {
    if (tokens_.size() == 1) {
      body_ = false;
      return;
    }
    if (!body_) {
      if (tokens_.front().Is("CREATE") &&
          (t.Is("TRIGGER") || t.Is("PROCEDURE") || t.Is("FUNCTION") ||
           t.Is("EVENT"))) {
        body_ = true;
      }
      return;
    }
    if (t.kind != Token::Kind::kWord) return;
    const Token& before = tokens_[tokens_.size() - 2];
    const bool after_end = before.Is("END");
    if (t.Is("BEGIN") || (t.Is("CASE") && !after_end)) {
      ++depth_;
    } else if (t.Is("END") && depth_ > 0) {
      --depth_;
    } else if (after_end && (t.Is("IF") || t.Is("LOOP") || t.Is("WHILE") ||
                             t.Is("REPEAT"))) {
      // "END IF": that END closed no BEGIN.
      ++depth_;
    }
  }

  void EndStatement() {
    if (!tokens_.empty()) {
      std::string_view text = sql_.substr(start_, end_ - start_);
      statements_.push_back({std::string(text), std::move(tokens_)});
    }
    tokens_.clear();
    depth_ = 0;
    body_ = false;
  }

  std::string_view sql_;
  Lexicon lexicon_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;  // of the statement's first token
  std::size_t end_ = 0;    // after its last token
  std::vector<Token> tokens_;
  std::vector<TokenStatement> statements_;
  bool body_ = false;  // the statement makes a trigger or routine
  int depth_ = 0;      // BEGIN ... END levels open in its body
};

}  // namespace

bool Token::Is(std::string_view upper) const {
  return kind == Kind::kWord && EqualsIgnoreAsciiCase(text, upper);
}

std::vector<TokenStatement> SplitStatements(std::string_view sql,
                                            Lexicon lexicon) {
  return Lexer(sql, lexicon).Run();
}

}  // namespace quillfen::lint
