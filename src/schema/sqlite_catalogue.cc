// SQLite's catalogue, read for the main database: sqlite_master and the
// pragma functions joined over every table, one query each.
#include <string>
#include <utility>
#include <vector>

#include "schema/catalogue_kinds.h"

namespace quillfen::schema {
namespace {

// The tables of sqlite_master as `m`; the builder keeps the plain ones
// (pragma_table_list joined here would read the schema again per table).
constexpr char kTables[] = " FROM sqlite_master m";

std::vector<std::pair<std::string, std::string>> Queries() {
  const std::string own = " WHERE m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
  const std::string tables = own + " AND m.type = 'table'";
  return {
      // type, name, table, text
      {"objects",
       "SELECT m.type, m.name, m.tbl_name, IFNULL(m.sql, '') FROM "
       "sqlite_master m" +
           own + " AND m.type IN ('table', 'index', 'view')"},
      // name, kind (table, virtual, shadow)
      {"tables",
       "SELECT name, type FROM pragma_table_list WHERE schema = 'main' AND "
       "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"},
      // table, position, column, type, not null, default (N/V), key
      // position, hidden (2 virtual, 3 stored generated)
      {"columns",
       "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", CASE WHEN "
       "p.dflt_value IS NULL THEN 'N' ELSE 'V' || p.dflt_value END, p.pk, "
       "p.hidden" +
           std::string(kTables) + " JOIN pragma_table_xinfo(m.name) p" +
           tables},
      // table, index, unique, origin (c, u, pk), partial
      {"indexes", "SELECT m.name, i.name, i.\"unique\", i.origin, i.partial" +
                      std::string(kTables) +
                      " JOIN pragma_index_list(m.name) i" + tables},
      // table, index, position, column number (-2 for an expression),
      // column, descending, collation
      {"index_columns",
       "SELECT m.name, i.name, c.seqno, c.cid, IFNULL(c.name, ''), c.\"desc\", "
       "IFNULL(c.coll, '')" +
           std::string(kTables) +
           " JOIN pragma_index_list(m.name) i JOIN pragma_index_xinfo(i.name) "
           "c" +
           tables + " AND c.key = 1"},
      // table, key, position, referenced table, column, referenced column
      // (N/V), on update, on delete
      {"foreign_keys",
       "SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", CASE WHEN "
       "f.\"to\" IS NULL THEN 'N' ELSE 'V' || f.\"to\" END, f.on_update, "
       "f.on_delete" +
           std::string(kTables) + " JOIN pragma_foreign_key_list(m.name) f" +
           tables},
  };
}

}  // namespace

Result<CatalogueRows> ReadSqliteCatalogue(Connection& db) {
  CatalogueRows rows;
  rows.db_type = DbType::kSQLite;
  rows.scope = "main";
  for (auto& [name, sql] : Queries()) {
    Result<CatalogueRowSet> set = db.QueryRows(sql);
    if (!set.ok()) {
      return set.status().WithPrefix("reading the catalogue (" + name + "): ");
    }
    rows.sets.emplace(std::move(name), std::move(*set));
  }
  return rows;
}

}  // namespace quillfen::schema
