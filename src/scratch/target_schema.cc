/*
 * Reads the schema of a connected database, writes a schema as a dump file and sums one up in
 * words. The three functions share no state; the Schema returned by the first is what the other
 * two take.
 */
#include "scratch/target_schema.h"

#include "platform/files.h"
#include "schema/catalogue.h"
#include "schema/dump_text.h"

namespace quillfen {

Result<Schema> ReadTargetSchema(MigInterface& db, DbType db_type) {
  Connection* connection = db.CatalogueConnection();
  // There is no connection before the session's Init, so this is reported before the pointer is
  // used.
  if (connection == nullptr) {
    return Status(ErrorKind::kDatabase, "no database connection");
  }
  return ReadSchema(*connection, db_type, QuillfenTables(db.writer()));
}

Status WriteSchemaFile(const std::string& path, const Schema& schema) {
  return WriteFileAtomic(path, DumpText(schema), /*replace=*/true);
}

// Kinds with a count of zero add nothing, not even a comma: one table, no indexes and two views
// give "1 table, 2 views".
std::string SchemaSummary(const Schema& schema) {
  std::string text;
  auto count = [&text](size_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  count(schema.tables.size(), "table", "tables");
  count(schema.indexes.size(), "index", "indexes");
  count(schema.views.size(), "view", "views");
  count(schema.sequences.size(), "sequence", "sequences");
  return text.empty() ? "no tables" : text;
}

}  // namespace quillfen
