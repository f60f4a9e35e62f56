// The schema of one database (one PostgreSQL schema, one MySQL database,
// one SQLite file) as its catalogue describes it, in a canonical order: what
// the dump writes and what drift and verify compare. Plain values: every
// text is SQL of the database's own dialect, names already quoted where a
// statement needs them.
#ifndef QUILLFEN_SCHEMA_SCHEMA_H_
#define QUILLFEN_SCHEMA_SCHEMA_H_

#include <string>
#include <vector>

#include "common/db_type.h"

namespace quillfen {

// A named piece of a table: a column (its definition is the type and the
// clauses that follow the name), or a constraint (its definition is the
// constraint clause: "PRIMARY KEY (...)", "UNIQUE (...)", "CHECK (...)",
// "FOREIGN KEY (...) REFERENCES ..."). A constraint the catalogue gives
// no name (SQLite's) has an empty name.
struct SchemaPart {
  std::string name;
  std::string definition;
  bool operator==(const SchemaPart&) const = default;
};

struct SchemaTable {
  std::string name;
  // In the table's own column order.
  std::vector<SchemaPart> columns;
  // Written inside CREATE TABLE: the primary key first, then the others
  // ordered by name and definition.
  std::vector<SchemaPart> constraints;
  // Ordered by name and definition. PostgreSQL and MySQL get them in
  // ALTER TABLE statements after every table (so tables that refer to
  // each other load in any order); SQLite, which cannot add one later,
  // inside CREATE TABLE.
  std::vector<SchemaPart> foreign_keys;
  // What follows the closing parenthesis (MySQL "ENGINE=InnoDB
  // COLLATE=...", SQLite "WITHOUT ROWID"); may be empty.
  std::string options;
  // An SQLite virtual table: what follows its name in CREATE VIRTUAL TABLE
  // ("USING fts5(body)"); it then has no columns or constraints here.
  std::string virtual_module{};
  bool operator==(const SchemaTable&) const = default;
};

// An index that no constraint owns.
struct SchemaIndex {
  std::string table;
  std::string name;
  // What stands between CREATE and INDEX ("UNIQUE ", "FULLTEXT "), with
  // its blank; "" for a plain index.
  std::string kind;
  // What follows ON <table>: the column list, and a method, a predicate
  // or options where the database has them.
  std::string definition;
  bool operator==(const SchemaIndex&) const = default;
};

struct SchemaView {
  std::string name;
  // What stands between CREATE and VIEW (MySQL's ALGORITHM= and SQL
  // SECURITY), with its blank; "" for none.
  std::string kind;
  // What follows the view's name: options, a column list, AS and the query.
  std::string definition;
  // The other views of the schema its query reads (for the order in which
  // they are created).
  std::vector<std::string> uses;
  bool operator==(const SchemaView&) const = default;
};

// A PostgreSQL sequence that is no identity column's.
struct SchemaSequence {
  std::string name;
  // What follows the name in CREATE SEQUENCE ("AS integer START WITH 1 ...").
  std::string definition;
  // The column it belongs to, as OWNED BY names it ("\"t\".\"id\""); "" for
  // none.
  std::string owned_by;
  bool operator==(const SchemaSequence&) const = default;
};

struct Schema {
  DbType db_type = DbType::kMySQL;
  // PostgreSQL's extensions installed in the schema, by name.
  std::vector<std::string> extensions;
  std::vector<SchemaSequence> sequences;  // by name
  std::vector<SchemaTable> tables;        // by name
  std::vector<SchemaIndex> indexes;       // by table, then name
  // Every view after the views it uses, otherwise by name.
  std::vector<SchemaView> views;
  bool operator==(const Schema&) const = default;

  bool empty() const {
    return extensions.empty() && sequences.empty() && tables.empty() &&
           indexes.empty() && views.empty();
  }
};

// Sorts what Schema keeps sorted, in byte order of the names (and
// definitions where names are equal or missing), and orders the views.
// Builders call it last; it is idempotent.
void Canonicalise(Schema& schema);

}  // namespace quillfen

#endif  // QUILLFEN_SCHEMA_SCHEMA_H_
