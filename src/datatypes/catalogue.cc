/*
 * Builds one table of column type names per database and answers lookups in them. Each row pairs
 * an accepted name with the canonical type it becomes, and may be marked as taking a scale. The
 * constructor fills the three tables and a registry pointing at them; TableOf picks one by
 * database, while the questions about any database walk the registry. Names are compared exactly,
 * so callers pass them in capitals.
 */
#include "datatypes/catalogue.h"

#include <utility>

namespace quillfen {
namespace {

std::vector<TypeEntry> Canonical(std::initializer_list<const char*> names) {
  std::vector<TypeEntry> out;
  for (const char* n : names) out.push_back({n, n});
  return out;
}

// Matches the accepted name, not the canonical one, so each synonym must be listed itself; a name
// with no row is passed over silently.
void MarkTakingScale(std::vector<TypeEntry>& entries,
                     std::initializer_list<const char*> names) {
  for (TypeEntry& e : entries) {
    for (const char* n : names) {
      if (e.name == n) e.takes_scale = true;
    }
  }
}

TypeTable BuildMySQL() {
  std::vector<TypeEntry> e =
      Canonical({"BIT",        "TINYINT",   "SMALLINT", "MEDIUMINT", "BIGINT",
                 "SERIAL",     "FLOAT",     "DOUBLE",   "REAL",      "DATE",
                 "DATETIME",   "TIMESTAMP", "TIME",     "YEAR",      "VARCHAR",
                 "BINARY",     "VARBINARY", "TINYBLOB", "TINYTEXT",  "TEXT",
                 "MEDIUMBLOB", "LONGBLOB",  "LONGTEXT", "DECIMAL",   "BOOLEAN",
                 "INTEGER"});
  // Synonyms, whose canonical form may carry a length: STRING becomes VARCHAR(255).
  e.insert(e.end(), {{"INT", "INTEGER"},
                     {"DEC", "DECIMAL"},
                     {"NUMERIC", "DECIMAL"},
                     {"FIXED", "DECIMAL"},
                     {"BOOL", "BOOLEAN"},
                     {"STRING", "VARCHAR(255)"}});
  // What a schema written for every database needs, after the rows above.
  e.insert(e.end(),
           {{"JSON", "JSON"}, {"JSONB", "JSON"}, {"UUID", "CHAR(36)"}});
  MarkTakingScale(
      e, {"DECIMAL", "DEC", "NUMERIC", "FIXED", "FLOAT", "DOUBLE", "REAL"});
  return TypeTable(std::move(e));
}

// Every name here is its own canonical form: INT stays INT, where MySQL's table turns it into
// INTEGER.
TypeTable BuildPostgreSQL() {
  std::vector<TypeEntry> e = Canonical(
      {"BIGINT",  "BIGSERIAL", "BIT",      "BOOLEAN",       "BOX",
       "BYTEA",   "CHARACTER", "CIDR",     "CIRCLE",        "DATE",
       "INET",    "INTEGER",   "JSON",     "LINE",          "LSEG",
       "MACADDR", "MONEY",     "NUMERIC",  "PATH",          "POINT",
       "POLYGON", "REAL",      "SMALLINT", "SMALLSERIAL",   "SERIAL",
       "TEXT",    "TSQUERY",   "TSVECTOR", "TXID_SNAPSHOT", "UUID",
       "XML",     "VARBIT",    "BOOL",     "CHAR",          "VARCHAR",
       "INT",     "INT8",      "DECIMAL",  "TIMETZ",        "TIMESTAMPTZ"});
  // What a schema written for every database needs, after the rows above.
  std::vector<TypeEntry> portable = Canonical({"TIMESTAMP", "TIME", "JSONB"});
  e.insert(e.end(), portable.begin(), portable.end());
  MarkTakingScale(e, {"NUMERIC", "DECIMAL"});
  return TypeTable(std::move(e));
}

TypeTable BuildSQLite3() {
  std::vector<TypeEntry> e;
  // Many names share one canonical type here: BIGINT and TINYINT both become INT.
  auto group = [&e](const char* canonical,
                    std::initializer_list<const char*> names) {
    for (const char* n : names) e.push_back({n, canonical});
  };
  group("INT", {"INT", "INTEGER", "TINYINT", "SMALLINT", "MEDIUMINT", "BIGINT",
                "INT2", "INT8"});
  group("TEXT", {"CHARACTER", "VARCHAR", "NCHAR", "NVARCHAR", "TEXT", "CLOB"});
  group("BLOB", {"BLOB"});
  group("REAL", {"REAL", "DOUBLE", "FLOAT"});
  group("NUMERIC", {"NUMERIC", "DECIMAL", "BOOLEAN", "DATE", "DATETIME"});
  // What a schema written for every database needs, after the rows above.
  // Text-like types must not get numeric affinity, which would store '0123'
  // as 123.
  group("NUMERIC", {"TIMESTAMP", "TIME", "BOOL"});
  group("TEXT", {"STRING", "UUID", "JSON", "JSONB"});
  // DATE and BOOLEAN also become NUMERIC but are not marked, because marking goes by the accepted
  // name.
  MarkTakingScale(e, {"NUMERIC", "DECIMAL"});
  return TypeTable(std::move(e));
}

}  // namespace

TypeTable::TypeTable(std::vector<TypeEntry> entries)
    : entries_(std::move(entries)) {}

// The pointer leads into the table's own row, so it is valid only while the table lives; null
// means the name is not accepted.
const std::string* TypeTable::Find(std::string_view upper_name) const {
  const TypeEntry* e = Entry(upper_name);
  return e == nullptr ? nullptr : &e->canonical;
}

const TypeEntry* TypeTable::Entry(std::string_view upper_name) const {
  for (const TypeEntry& e : entries_) {
    if (e.name == upper_name) return &e;
  }
  return nullptr;
}

// The registry holds the addresses of this object's own tables, so its pointers are good only
// while the object stays in place.
Catalogue::Catalogue()
    : mysql_(BuildMySQL()),
      postgres_(BuildPostgreSQL()),
      sqlite_(BuildSQLite3()),
      registry_{
          {std::string(FactsOf(DbType::kMySQL).type_table), &mysql_},
          {std::string(FactsOf(DbType::kPostgres).type_table), &postgres_},
          {std::string(FactsOf(DbType::kSQLite).type_table), &sqlite_}} {}

const TypeTable& Catalogue::TableOf(DbType db_type) const {
  switch (db_type) {
    case DbType::kPostgres:
      return postgres_;
    case DbType::kSQLite:
      return sqlite_;
    case DbType::kMySQL:
      break;
  }
  return mysql_;
}

// The database's own row decides when there is one: REAL on PostgreSQL is false, although MySQL's
// REAL is marked. A name that table lacks is true if any table marks it, so FLOAT on PostgreSQL is
// true through MySQL's row.
bool Catalogue::TakesScale(std::string_view upper_name, DbType db_type) const {
  if (const TypeEntry* e = TableOf(db_type).Entry(upper_name)) {
    return e->takes_scale;
  }
  for (const RegisteredTable& r : registry_) {
    const TypeEntry* e = r.table->Entry(upper_name);
    if (e != nullptr && e->takes_scale) return true;
  }
  return false;
}

// One table is enough: MONEY passes through PostgreSQL's alone.
bool Catalogue::IsAcceptedAnywhere(std::string_view upper_name) const {
  for (const RegisteredTable& r : registry_) {
    if (r.table->Find(upper_name) != nullptr) return true;
  }
  return false;
}

// Takes the bare name only: "INT(11)" and SERIAL are false. The list stands apart from the tables,
// and INT4 has no row in them.
bool IsIntegerType(std::string_view upper_type) {
  for (std::string_view t : {"INT", "INTEGER", "SMALLINT", "BIGINT", "TINYINT",
                             "MEDIUMINT", "INT2", "INT4", "INT8"}) {
    if (upper_type == t) return true;
  }
  return false;
}

}  // namespace quillfen
