/*
 * Picks the catalogue reader and the model builder for a database kind and chains them, so that
 * rows reach the builder only after a read without error. The reader is chosen by the caller's
 * argument, the builder by the kind stored in the rows, so rows made by hand must have db_type
 * set.
 */
#include "schema/catalogue.h"

#include "common/ascii.h"
#include "schema/catalogue_kinds.h"

namespace quillfen {

const CatalogueRowSet& CatalogueRows::Set(std::string_view name) const {
  // Set returns a reference, so the answer for an unknown name has to be an object that outlives
  // the call.
  static const CatalogueRowSet kNone;
  // The map's std::less<> lets find take the string_view without building a std::string.
  auto found = sets.find(name);
  return found == sets.end() ? kNone : found->second;
}

bool LeftOut::Contains(DbType db_type, std::string_view table) const {
  for (const std::string& name : tables) {
    if (db_type == DbType::kSQLite ? EqualsIgnoreAsciiCase(name, table)
                                   : name == table) {
      return true;
    }
  }
  return false;
}

LeftOut QuillfenTables(const SqlWriter& writer) {
  return LeftOut{{writer.names().history_table, writer.checksumTable(),
                  writer.lockTable()}};
}

Result<CatalogueRows> ReadCatalogue(Connection& db, DbType db_type) {
  switch (db_type) {
    case DbType::kPostgres:
      return schema::ReadPostgresCatalogue(db);
    case DbType::kSQLite:
      return schema::ReadSqliteCatalogue(db);
    case DbType::kMySQL:
      break;
  }
  return schema::ReadMySqlCatalogue(db);
}

Schema BuildSchema(const CatalogueRows& rows, const LeftOut& left_out) {
  switch (rows.db_type) {
    case DbType::kPostgres:
      return schema::BuildPostgresSchema(rows, left_out);
    case DbType::kSQLite:
      return schema::BuildSqliteSchema(rows, left_out);
    case DbType::kMySQL:
      break;
  }
  return schema::BuildMySqlSchema(rows, left_out);
}

Result<Schema> ReadSchema(Connection& db, DbType db_type,
                          const LeftOut& left_out) {
  QF_ASSIGN_OR_RETURN(CatalogueRows rows, ReadCatalogue(db, db_type));
  return BuildSchema(rows, left_out);
}

}  // namespace quillfen
