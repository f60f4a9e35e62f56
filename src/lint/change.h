// What one statement of a migration section does to the schema and the
// data, as far as the lint rules care: the common form that the document's
// records, PostgreSQL's parse trees and the MySQL and SQLite token rules are
// all read into, so that each rule is written once.
#ifndef QUILLFEN_LINT_CHANGE_H_
#define QUILLFEN_LINT_CHANGE_H_

#include <string>
#include <vector>

namespace quillfen::lint {

// A table as a statement names it: `schema` is empty when the statement
// gives none (the search path, or the connection's database, decides).
struct TableRef {
  std::string schema;
  std::string name;
  bool operator==(const TableRef&) const = default;
  auto operator<=>(const TableRef&) const = default;
  // "schema.name", or "name".
  std::string Display() const {
    return schema.empty() ? name : schema + "." + name;
  }
};

struct Change {
  enum class Kind {
    kCreateTable,
    kCreateIndex,  // also a unique or primary key constraint's index
    kDropIndex,
    kAddColumn,
    kAlterColumnType,
    kSetNotNull,
    kAddConstraint,  // a foreign key or check constraint, validated
    kDropTable,
    kDropColumn,
    kRenameTable,
    kRenameColumn,
    kUpdate,
    kDelete,
    kTruncate,
    kTransactionControl,
    kUnparsed,  // SQL the parser refused; `detail` says why
  };

  Kind kind;
  TableRef table{};
  std::string column{};
  // The statement's text: the generated statement of a record, or the
  // statement of the stored SQL, as the message quotes it.
  std::string statement{};
  // kCreateIndex and kDropIndex: built or dropped without blocking writes
  // (PostgreSQL CONCURRENTLY; MySQL ALGORITHM=INPLACE with LOCK=NONE).
  bool online = false;
  // kCreateIndex, kDropIndex: CONCURRENTLY (PostgreSQL), which refuses to
  // run inside a transaction block.
  bool concurrently = false;
  // kAddColumn
  bool not_null = false;
  bool has_default = false;
  // What fills an added column row by row, making the table be rewritten
  // ("a volatile default", "a serial column", ...); empty when nothing does.
  std::string rewrite{};
  // kAlterColumnType: the new type as written; kAddConstraint: "foreign
  // key" or "check"; kTransactionControl: the statement's keyword;
  // kUnparsed: the parser's message.
  std::string detail{};
  // kUpdate, kDelete: the statement has a WHERE (or LIMIT) clause.
  bool bounded = false;
};

// The changes of one section, in order.
using Changes = std::vector<Change>;

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_CHANGE_H_
