// What the operation builders read besides their own arguments.
#ifndef QUILLFEN_GENERATOR_BUILD_CONTEXT_H_
#define QUILLFEN_GENERATOR_BUILD_CONTEXT_H_

#include <string>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"
#include "sql/sql_writer.h"

namespace quillfen {

// What flags of the call line ask of an index: -unique, -indexName.
struct GenerateOptions {
  bool unique = false;
  std::string index_name;
};

struct BuildContext {
  const Config& config;
  const Catalogue& catalogue;
  Console& console;
  // The sub-action word as typed; picks strict or lenient column parsing.
  const std::string& lSubAction;
  // config.DbType as parsed: whose catalogue decides which types take a
  // scale, whose names the index name check measures.
  DbType db_type;
  // Set when the settings ask for direct-SQL storage: the writer of the
  // configured database type, names bare, that translates each operation.
  const SqlWriter* directSql = nullptr;
  // The schema the call line's table is in ("" for none): every record
  // built carries it.
  std::string schema{};
  GenerateOptions options{};
};

// Fails (kUsage) when `writer` would rebuild a table for `single` (SQLite):
// the statements of a rebuild are made from the table as the migration
// finds it, so they cannot be stored beforehand.
Status RefuseRebuild(const SqlWriter& writer, const UpDown& single);

// Direct-SQL storage of one operation (refused as RefuseRebuild says):
// translates `single` (a section holding only that operation's record) with
// `writer` and stores the statement text in `target.Sql`, replacing any earlier
// text. Several statements (SQLite, one per column) are joined with "; ". Fails
// with the translation's Status (an unsupported data type) and leaves `target`
// untouched.
Status StoreDirectSql(const SqlWriter& writer, const UpDown& single,
                      UpDown& target);

// Fails (kBadColumn) when a constraint the sections of `m` name would be
// longer than `db_type` keeps a name (sql::CheckNameLength): a foreign key
// fk_<table>_<column>, a check. Nothing is ever cut short to fit.
Status CheckConstraintNames(DbType db_type, const Migration& m);

// For an SQL document: replaces the operation records of `section` with
// the statements `writer` gives for them, each ended by ";" on a line of
// its own, as the section's SQL (after any it held). A section without
// records stays as it is. Fails as RefuseRebuild and the translation fail,
// leaving `section` untouched.
Status StatementsInPlace(const SqlWriter& writer, UpDown& section);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_BUILD_CONTEXT_H_
