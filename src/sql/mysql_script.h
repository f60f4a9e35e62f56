// How a MySQL server divides a text of several statements, as far as that
// can be told for sure without its parser: so that a caller sending stored
// SQL with statements of its own after it, in one text, can tell from the
// number of results which statement failed.
#ifndef QUILLFEN_SQL_MYSQL_SCRIPT_H_
#define QUILLFEN_SQL_MYSQL_SCRIPT_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillfen::sql {

struct MySqlScript {
  // Statements of the text, each giving the server's one result.
  size_t statements = 0;
  // The last statement is followed by ";" (and perhaps blanks and
  // comments): a statement appended needs no ";" of its own, and one more
  // would make an empty statement, which is an error.
  bool terminated = false;
  // The text ends inside a line comment ("#" or "-- "), which would take in
  // a statement appended on the same line.
  bool ends_in_line_comment = false;
};

// The statements of `sql` as the server divides it at its ";"s (outside
// quotes and comments), or nullopt where that is not sure or a statement
// may give the server's results other than one: no statement at all, a
// quote or comment left open, a ";" with nothing but blanks and comments
// before it, a backslash inside quotes (its meaning depends on the server's
// mode), a ";" or quote inside an executable comment ("/*! ... */"), and
// statements that may hold statements of their own or give several
// results: BEGIN (other than "BEGIN" and "BEGIN WORK"), a labelled
// statement, DECLARE, IF, CASE, LOOP, REPEAT, WHILE, FOR, CALL, EXECUTE,
// SET STATEMENT ... FOR, DELIMITER, and a CREATE or ALTER of a procedure,
// function, trigger, event or package.
std::optional<MySqlScript> DivideMySqlScript(std::string_view sql);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_MYSQL_SCRIPT_H_
