// PostgreSQL's catalogue, read for the schema of current_schema(): one
// query per kind of object, over the whole schema. Objects that belong to
// an extension are left to the extension.
#include <string>
#include <utility>
#include <vector>

#include "schema/catalogue_kinds.h"

namespace quillfen::schema {
namespace {

// The relations `rel` of the schema read, without extension members: what
// follows FROM pg_class `rel` (and its joins).
std::string InSchema(const std::string& rel) {
  return " JOIN pg_namespace n ON n.oid = " + rel +
         ".relnamespace AND n.nspname = current_schema() WHERE NOT EXISTS "
         "(SELECT 1 FROM pg_depend e WHERE e.classid = 'pg_class'::regclass "
         "AND e.objid = " +
         rel + ".oid AND e.deptype = 'e')";
}

// Plain tables: partitions and partitioned tables are not read.
std::string PlainTable(const std::string& rel) {
  return " AND " + rel + ".relkind = 'r' AND NOT " + rel + ".relispartition";
}

// The owner of sequence c as the table ("t") or column ("a") of its
// OWNED BY, "V" and the name, or "N".
std::string OwnerPart(const std::string& what) {
  const std::string join =
      what == "t" ? "pg_class t ON t.oid = d.refobjid"
                  : "pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = "
                    "d.refobjsubid";
  const std::string name = what == "t" ? "t.relname" : "a.attname";
  return "COALESCE((SELECT 'V' || " + name + " FROM pg_depend d JOIN " + join +
         " WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND "
         "d.refclassid = 'pg_class'::regclass AND d.deptype = 'a' LIMIT 1), "
         "'N')";
}

std::vector<std::pair<std::string, std::string>> Queries() {
  return {
      {"scope", "SELECT COALESCE(current_schema(), '')"},
      // extensions installed in the schema (their objects are theirs)
      {"extensions",
       "SELECT e.extname FROM pg_extension e JOIN pg_namespace n ON n.oid = "
       "e.extnamespace AND n.nspname = current_schema()"},
      {"tables",
       "SELECT c.relname FROM pg_class c" + InSchema("c") + PlainTable("c")},
      // table, column, type, not null, identity, generated, default (N/V),
      // collation where it is not the type's own (N/V), position
      {"columns",
       "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), "
       "a.attnotnull, a.attidentity, a.attgenerated, CASE WHEN d.adbin IS "
       "NULL THEN 'N' ELSE 'V' || pg_get_expr(d.adbin, d.adrelid) END, CASE "
       "WHEN a.attcollation <> 0 AND a.attcollation <> t.typcollation THEN "
       "'V' || quote_ident(co.collname) ELSE 'N' END, a.attnum FROM "
       "pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_type t "
       "ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = "
       "a.attrelid AND d.adnum = a.attnum LEFT JOIN pg_collation co ON co.oid "
       "= a.attcollation" +
           InSchema("c") + PlainTable("c") +
           " AND a.attnum > 0 AND NOT a.attisdropped"},
      // table, constraint, type (p u c x f), definition
      {"constraints",
       "SELECT c.relname, k.conname, k.contype, pg_get_constraintdef(k.oid, "
       "true) FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid" +
           InSchema("c") + PlainTable("c") +
           " AND k.contype IN ('p', 'u', 'c', 'x', 'f')"},
      // table, index, what pg_get_indexdef says before the method, the
      // whole definition; indexes of constraints are the constraints'
      {"indexes",
       "SELECT c.relname, i.relname, 'CREATE ' || CASE WHEN x.indisunique "
       "THEN 'UNIQUE ' ELSE '' END || 'INDEX ' || quote_ident(i.relname) || "
       "' ON ' || quote_ident(n.nspname) || '.' || quote_ident(c.relname) || "
       "' ', pg_get_indexdef(x.indexrelid), x.indisunique FROM pg_index x "
       "JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = "
       "x.indrelid" +
           InSchema("c") + PlainTable("c") +
           " AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = "
           "x.indexrelid AND k.conrelid = x.indrelid AND k.contype IN ('p', "
           "'u', 'x'))"},
      // view, options (N/V), query
      {"views",
       "SELECT c.relname, CASE WHEN c.reloptions IS NULL THEN 'N' ELSE 'V' "
       "|| array_to_string(c.reloptions, ', ') END, pg_get_viewdef(c.oid, "
       "true) FROM pg_class c" +
           InSchema("c") + " AND c.relkind = 'v'"},
      // view, another view its query reads
      {"view_uses",
       "SELECT DISTINCT c.relname, u.relname FROM pg_rewrite r JOIN pg_class "
       "c ON c.oid = r.ev_class JOIN pg_depend dep ON dep.classid = "
       "'pg_rewrite'::regclass AND dep.objid = r.oid AND dep.refclassid = "
       "'pg_class'::regclass JOIN pg_class u ON u.oid = dep.refobjid AND "
       "u.relkind = 'v' AND u.oid <> c.oid" +
           InSchema("c") + " AND c.relkind = 'v'"},
      // sequence, type, start, increment, min, max, cache, cycle, owning
      // table and column (N/V); identity columns' sequences are theirs
      {"sequences",
       "SELECT c.relname, format_type(s.seqtypid, NULL), s.seqstart, "
       "s.seqincrement, s.seqmin, s.seqmax, s.seqcache, s.seqcycle, " +
           OwnerPart("t") + ", " + OwnerPart("a") +
           " FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid" +
           InSchema("c") +
           " AND NOT EXISTS (SELECT 1 FROM pg_depend i WHERE i.classid = "
           "'pg_class'::regclass AND i.objid = c.oid AND i.deptype = 'i')"},
  };
}

}  // namespace

Result<CatalogueRows> ReadPostgresCatalogue(Connection& db) {
  CatalogueRows rows;
  rows.db_type = DbType::kPostgres;
  for (auto& [name, sql] : Queries()) {
    Result<CatalogueRowSet> set = db.QueryRows(sql);
    if (!set.ok()) {
      return set.status().WithPrefix("reading the catalogue (" + name + "): ");
    }
    rows.sets.emplace(std::move(name), std::move(*set));
  }
  if (!rows.Set("scope").empty()) rows.scope = Field(rows.Set("scope")[0], 0);
  return rows;
}

}  // namespace quillfen::schema
