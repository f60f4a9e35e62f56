// Reading a database's schema from its catalogue. ReadCatalogue runs the
// catalogue queries of one database kind through a Connection and keeps
// their rows as they came; BuildSchema turns such rows into the canonical
// model without touching a database, so every rule of the model can be
// tested on rows alone.
#ifndef QUILLFEN_SCHEMA_CATALOGUE_H_
#define QUILLFEN_SCHEMA_CATALOGUE_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/db_type.h"
#include "common/status.h"
#include "dbclient/connection.h"
#include "schema/schema.h"
#include "sql/sql_writer.h"

namespace quillfen {

using CatalogueRowSet = std::vector<std::vector<std::string>>;

// The rows of every catalogue query of one read, by query name. Values
// that may be NULL come as "N" (NULL) or "V" followed by the value, so that
// NULL and the empty text stay apart.
struct CatalogueRows {
  DbType db_type = DbType::kMySQL;
  // MySQL: VERSION() ("10.11.6-MariaDB-..."); "" elsewhere.
  std::string server_version;
  // What was read: MySQL's DATABASE(), PostgreSQL's current_schema(),
  // SQLite's "main".
  std::string scope;
  std::map<std::string, CatalogueRowSet, std::less<>> sets;

  // The rows of query `name`; none when it was not run.
  const CatalogueRowSet& Set(std::string_view name) const;
};

// The tables a read leaves out, with their indexes, keys and sequences:
// quillfen's own history table, its checksum table and its lock table.
// Names are compared exactly, on SQLite in any ASCII letter case (as SQLite
// compares them).
struct LeftOut {
  std::vector<std::string> tables;

  bool Contains(DbType db_type, std::string_view table) const;
};

// The history, checksum and lock tables of the names `writer` writes.
LeftOut QuillfenTables(const SqlWriter& writer);

// Runs the catalogue queries of `db_type` (several queries, each over the
// whole schema, never one per table) on `db`. Reads the current schema of
// the connection: PostgreSQL current_schema(), MySQL the connected
// database, SQLite the main database. Fails with the database's error.
Result<CatalogueRows> ReadCatalogue(Connection& db, DbType db_type);

// The canonical model of `rows` (Canonicalise'd), without the tables of
// `left_out` and what belongs to them.
Schema BuildSchema(const CatalogueRows& rows, const LeftOut& left_out);

// ReadCatalogue and BuildSchema.
Result<Schema> ReadSchema(Connection& db, DbType db_type,
                          const LeftOut& left_out);

}  // namespace quillfen

#endif  // QUILLFEN_SCHEMA_CATALOGUE_H_
