// Two schemas compared object by object: what one has that the other has
// not, and what both have with different definitions. Pure.
#ifndef QUILLFEN_SCHEMA_SCHEMA_DIFF_H_
#define QUILLFEN_SCHEMA_SCHEMA_DIFF_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema.h"

namespace quillfen {

struct SchemaDifference {
  // What differs, as the listing names it: "table users", "column
  // users.email", "constraint users.users_pkey", "foreign key
  // orders.orders_user_id_fkey", "index users.idx_email", "view v",
  // "sequence users_id_seq". An unnamed constraint (SQLite's) is named by
  // its definition, a table's unnamed primary key "primary key users".
  std::string object;
  // Its definition on each side; nullopt where the side does not have it.
  // A table that only one side has is one difference, with its column
  // names as its definition ("(id, email)"), not one per column.
  std::optional<std::string> expected;
  std::optional<std::string> found;
  bool operator==(const SchemaDifference&) const = default;
};

// Every difference between `expected` and `found`, tables (with their
// columns, constraints and foreign keys) first, then indexes (of tables
// both have), views and sequences, each in name order. The order of a
// table's columns is not compared: a column that a down section adds back
// goes to the end of its table, and PostgreSQL cannot put it anywhere else.
std::vector<SchemaDifference> CompareSchemas(const Schema& expected,
                                             const Schema& found);

// The differences as lines for the console:
//   <indent><object>
//   <indent>  <expected_label>: <definition, or "(none)">
//   <indent>  <found_label>: <definition, or "(none)">
// the labels padded to one width; a definition of several lines continues
// under its first.
std::string DifferenceLines(const std::vector<SchemaDifference>& differences,
                            std::string_view expected_label,
                            std::string_view found_label,
                            std::string_view indent);

}  // namespace quillfen

#endif  // QUILLFEN_SCHEMA_SCHEMA_DIFF_H_
