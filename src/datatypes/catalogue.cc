#include "datatypes/catalogue.h"

#include <utility>

namespace quillfen {
namespace {

std::vector<TypeEntry> Canonical(std::initializer_list<const char*> names) {
  std::vector<TypeEntry> out;
  for (const char* n : names) out.push_back({n, n});
  return out;
}

TypeTable BuildMySQL() {
  std::vector<TypeEntry> e =
      Canonical({"BIT",        "TINYINT",   "SMALLINT", "MEDIUMINT", "BIGINT",
                 "SERIAL",     "FLOAT",     "DOUBLE",   "REAL",      "DATE",
                 "DATETIME",   "TIMESTAMP", "TIME",     "YEAR",      "VARCHAR",
                 "BINARY",     "VARBINARY", "TINYBLOB", "TINYTEXT",  "TEXT",
                 "MEDIUMBLOB", "LONGBLOB",  "LONGTEXT", "DECIMAL",   "BOOLEAN",
                 "INTEGER"});
  e.insert(e.end(), {{"INT", "INTEGER"},
                     {"DEC", "DECIMAL"},
                     {"NUMERIC", "DECIMAL"},
                     {"FIXED", "DECIMAL"},
                     {"BOOL", "BOOLEAN"},
                     {"STRING", "VARCHAR(255)"}});
  return TypeTable(std::move(e));
}

TypeTable BuildPostgreSQL() {
  return TypeTable(Canonical(
      {"BIGINT",  "BIGSERIAL", "BIT",      "BOOLEAN",       "BOX",
       "BYTEA",   "CHARACTER", "CIDR",     "CIRCLE",        "DATE",
       "INET",    "INTEGER",   "JSON",     "LINE",          "LSEG",
       "MACADDR", "MONEY",     "NUMERIC",  "PATH",          "POINT",
       "POLYGON", "REAL",      "SMALLINT", "SMALLSERIAL",   "SERIAL",
       "TEXT",    "TSQUERY",   "TSVECTOR", "TXID_SNAPSHOT", "UUID",
       "XML",     "VARBIT",    "BOOL",     "CHAR",          "VARCHAR",
       "INT",     "INT8",      "DECIMAL",  "TIMETZ",        "TIMESTAMPTZ"}));
}

TypeTable BuildSQLite3() {
  std::vector<TypeEntry> e;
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
  return TypeTable(std::move(e));
}

}  // namespace

TypeTable::TypeTable(std::vector<TypeEntry> entries)
    : entries_(std::move(entries)) {}

const std::string* TypeTable::Find(std::string_view upper_name) const {
  for (const TypeEntry& e : entries_) {
    if (e.name == upper_name) return &e.canonical;
  }
  return nullptr;
}

Catalogue::Catalogue()
    : mysql_(BuildMySQL()),
      postgres_(BuildPostgreSQL()),
      sqlite_(BuildSQLite3()),
      registry_{{"MySQL", &mysql_},
                {"PostgreSQL", &postgres_},
                {"SQLite3", &sqlite_}} {}

bool Catalogue::IsAcceptedAnywhere(std::string_view upper_name) const {
  for (const RegisteredTable& r : registry_) {
    if (r.table->Find(upper_name) != nullptr) return true;
  }
  return false;
}

}  // namespace quillfen
