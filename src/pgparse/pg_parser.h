// PostgreSQL's own grammar (version 15, from libpg_query) over SQL text:
// statements split as the server splits them, each with its parse tree.
// Pure: no connection, no server. The one place that includes pg_query.h.
#ifndef QUILLFEN_PGPARSE_PG_PARSER_H_
#define QUILLFEN_PGPARSE_PG_PARSER_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

// The major version of the grammar the parser knows.
inline constexpr int kPgParserMajorVersion = 15;

struct PgStatement {
  // The statement's text as written, without the white space around it
  // and without its closing ";".
  std::string text;
  // Its parse tree: one member named after the node ("IndexStmt",
  // "AlterTableStmt", ...) whose value holds the node's fields as the
  // parser writes them (fields at their default value left out).
  nlohmann::json tree;
};

// Every statement of `sql`, in order; an empty or comment-only text has
// none. Fails (kFile) when the grammar refuses the text, with the parser's
// message and the byte offset it points at:
//   syntax error at or near "TABLEX" (at byte 7)
Result<std::vector<PgStatement>> ParsePostgres(std::string_view sql);

}  // namespace quillfen

#endif  // QUILLFEN_PGPARSE_PG_PARSER_H_
