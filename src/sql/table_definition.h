// The CREATE TABLE text SQLite keeps for a table, taken apart as far as a
// rebuild of the table needs it: its column definitions and table
// constraints, each kept as written, so that whatever is not changed is
// copied to the new table byte for byte.
#ifndef QUILLFEN_SQL_TABLE_DEFINITION_H_
#define QUILLFEN_SQL_TABLE_DEFINITION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen::sql {

// One column definition or table constraint between the brackets.
struct TableItem {
  std::string text;  // as written, without the separating commas
  // A column definition: its name, unquoted ("" for a table constraint).
  std::string column;
  // The name after CONSTRAINT when the item is a named table constraint.
  std::string constraint;
};

struct TableDefinition {
  std::string head;  // "CREATE TABLE name (" as written, up to the "("
  std::vector<TableItem> items;
  std::string tail;  // ")" and what follows it (WITHOUT ROWID, STRICT)

  // The definition written out again: head, the items joined with ", ",
  // tail. Unchanged items keep their own text.
  std::string Text() const;
  // The item defining column `name` (compared ignoring ASCII case, as
  // SQLite compares names), or null.
  TableItem* FindColumn(std::string_view name);
  // Whether a column is computed (GENERATED ALWAYS AS, AS): such columns
  // are not copied, the new table computes them again.
  static bool IsGenerated(const TableItem& item);
};

// Takes `create` (a CREATE TABLE statement as sqlite_schema holds it)
// apart. Fails (kFile) when it is no CREATE TABLE with a bracketed list
// (CREATE TABLE ... AS SELECT, a virtual table) or its brackets, quotes or
// comments do not close.
Result<TableDefinition> ParseTableDefinition(std::string_view create);

// The column definition `item` with its type replaced by `type`, its NOT
// NULL and NULL constraints replaced by " NOT NULL" when `not_null`, and
// its DEFAULT replaced by " DEFAULT " `default_value` when that is not
// empty; every other constraint of the column (PRIMARY KEY, UNIQUE,
// CHECK, REFERENCES, COLLATE, ...) stays as written.
std::string ChangedColumn(const TableItem& item, const std::string& type,
                          bool not_null, const std::string& default_value);

// Removes from `def` the constraint named `name` (ignoring ASCII case):
// a table constraint, or a column constraint inside a column definition.
// False when there is none of that name.
bool RemoveConstraint(TableDefinition& def, std::string_view name);

// `name` without its quotes ("x", `x`, [x]; a doubled quote inside made
// single), as SQLite reads a name.
std::string Unquoted(std::string_view name);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_TABLE_DEFINITION_H_
