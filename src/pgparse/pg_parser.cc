/*
 * Splits SQL into statements by handing the whole text to libpg_query and reading back the JSON it
 * returns. The offsets in that JSON cut each statement's text out of the input, and its subtree is
 * kept beside it. A refusal by the grammar or an unreadable tree becomes a kFile status.
 */
#include "pgparse/pg_parser.h"

#include <pg_query.h>

#include <cstddef>
#include <exception>

namespace quillfen {
namespace {

// The parser's result, freed however the caller leaves.
class ParseResult {
 public:
  explicit ParseResult(const std::string& sql)
      : result_(pg_query_parse(sql.c_str())) {}
  ~ParseResult() { pg_query_free_parse_result(result_); }
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;
  const PgQueryParseResult& get() const { return result_; }

 private:
  PgQueryParseResult result_;
};

// Only the closing set holds the semicolon: " a; " gives "a", and a piece of nothing but blanks
// and semicolons gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n\f\v;");
  if (end == std::string_view::npos || end < start) return {};
  return text.substr(start, end - start + 1);
}

}  // namespace

Result<std::vector<PgStatement>> ParsePostgres(std::string_view sql) {
  // The parser reads a NUL-terminated text; migration texts hold no NUL.
  const std::string text(sql);
  const ParseResult parsed(text);
  if (const PgQueryError* error = parsed.get().error; error != nullptr) {
    std::string message = error->message != nullptr ? error->message : "";
    // Positions count from 1 and 0 means none is known, so 8 is reported as byte 7.
    if (error->cursorpos > 0) {
      message += " (at byte " + std::to_string(error->cursorpos - 1) + ")";
    }
    return Status(ErrorKind::kFile, message);
  }
  std::vector<PgStatement> statements;
  try {
    const nlohmann::json doc = nlohmann::json::parse(parsed.get().parse_tree);
    if (!doc.contains("stmts")) return statements;
    for (const nlohmann::json& raw : doc.at("stmts")) {
      // The parser leaves out fields that are zero: no location means the start of the text, no
      // length means the statement runs to its end.
      const std::size_t at = raw.value("stmt_location", std::size_t{0});
      const std::size_t length = raw.value("stmt_len", std::size_t{0});
      std::string_view piece = std::string_view(text).substr(
          std::min(at, text.size()),
          length == 0 ? std::string_view::npos : length);
      statements.push_back(
          {std::string(Trimmed(piece)), raw.value("stmt", nlohmann::json{})});
    }
  } catch (const std::exception& e) {
    return Status(ErrorKind::kFile,
                  std::string("cannot read the parse tree: ") + e.what());
  }
  return statements;
}

}  // namespace quillfen
