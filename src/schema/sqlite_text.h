// What only the CREATE statements SQLite keeps can tell of a schema: its
// pragmas give columns, keys and indexes, but not check constraints,
// collations, the expressions of generated columns, AUTOINCREMENT, the
// table options, nor the expressions and predicates of indexes.
#ifndef QUILLFEN_SCHEMA_SQLITE_TEXT_H_
#define QUILLFEN_SCHEMA_SQLITE_TEXT_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema.h"

namespace quillfen::schema {

struct SqliteTableText {
  // Column name (as declared, unquoted) to what follows its COLLATE.
  std::map<std::string, std::string> collations;
  // Column name to the expression of its GENERATED ALWAYS AS (...) / AS
  // (...), without the parentheses.
  std::map<std::string, std::string> generated;
  // Every CHECK, of a column or of the table: its CONSTRAINT name ("" for
  // none) and "CHECK (...)" with the expression as written.
  std::vector<SchemaPart> checks;
  bool autoincrement = false;
  bool without_rowid = false;
  bool strict = false;
};

// The parts of CREATE TABLE text `sql` listed above; what it cannot make
// out is left empty.
SqliteTableText ParseSqliteTable(std::string_view sql);

// What follows the object's name in CREATE ... INDEX|VIEW|VIRTUAL TABLE
// text `sql` (`keyword` "INDEX": what follows ON and the table's name),
// trailing blanks and ";" removed; "" when the text has no such name.
std::string SqliteTextAfterName(std::string_view sql, std::string_view keyword);

// A column default as SQLite's pragma gives it, as it follows DEFAULT: a
// literal (a number with its sign, a string, a blob, a keyword) as it
// stands, any other expression in parentheses, which the pragma drops.
std::string SqliteDefault(std::string_view value);

}  // namespace quillfen::schema

#endif  // QUILLFEN_SCHEMA_SQLITE_TEXT_H_
