/*
 * Checks type conversion against the catalogue in two ways. A fixed list of texts pins the result
 * or the error for chosen types, sizes and malformed input; a sweep over all entries of the three
 * tables then sorts the names into those that convert on all databases and those that do not. Both
 * reach the right table through the Db value, which also serves as an array index.
 */
#include "sql/type_conversion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillfen {
namespace {

// The order matters: each value indexes the lists of own types in the sweep test and is the number
// printed in failure traces.
enum class Db { kMySQL, kPostgres, kSQLite };

const TypeTable& TableOf(const Catalogue& c, Db db) {
  switch (db) {
    case Db::kMySQL:
      return c.MySQLSupportedDataTypes();
    case Db::kPostgres:
      return c.PostgreSQLSupportedDataTypes();
    case Db::kSQLite:
      return c.SQLite3SupportedDataTypes();
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return c.MySQLSupportedDataTypes();
}

// A null pointer, so it cannot be mistaken for a canonical type, and the check is a plain pointer
// comparison.
constexpr const char* kUnsupported = nullptr;

// Near misses show which half of the check refuses them. In varchar(10)x the size part is (10)x,
// which does not end in a bracket. The entry with DROP TABLE has its first opening bracket near
// the end, so its size (1) is valid and the whole text before it fails as a name.
TEST(ConvertDataTypeTest, Cases) {
  struct Case {
    const char* dt;
    Db db;
    const char* want;  // kUnsupported: "UnSupported DataType"
  } cases[] = {
      {"int", Db::kMySQL, "INTEGER"},
      {"int", Db::kPostgres, "INT"},
      {"int", Db::kSQLite, "INT"},
      {"Bool", Db::kMySQL, "BOOLEAN"},
      {"Bool", Db::kPostgres, "BOOL"},
      {"string", Db::kMySQL, "VARCHAR(255)"},
      {"string", Db::kPostgres, kUnsupported},
      {"string", Db::kSQLite, "TEXT"},
      {"INT2", Db::kMySQL, kUnsupported},
      {"clob", Db::kPostgres, kUnsupported},
      {"nvarchar", Db::kSQLite, "TEXT"},
      {"BLOB", Db::kSQLite, "BLOB"},
      {"timestamp", Db::kMySQL, "TIMESTAMP"},
      {"timestamp", Db::kPostgres, "TIMESTAMP"},
      {"datetime", Db::kPostgres, kUnsupported},
      {"double", Db::kPostgres, kUnsupported},
      {"uuid", Db::kPostgres, "UUID"},
      {"uuid", Db::kMySQL, "CHAR(36)"},
      {"uuid", Db::kSQLite, "TEXT"},
      {"jsonb", Db::kMySQL, "JSON"},
      {"money", Db::kMySQL, kUnsupported},
      {"datetime", Db::kSQLite, "NUMERIC"},
      // Sizes are kept; a given size replaces the canonical one.
      {"varchar(100)", Db::kMySQL, "VARCHAR(100)"},
      {"varchar(100)", Db::kPostgres, "VARCHAR(100)"},
      {"varchar(100)", Db::kSQLite, "TEXT(100)"},
      {"decimal(10)", Db::kMySQL, "DECIMAL(10)"},
      {"numeric(10,2)", Db::kMySQL, "DECIMAL(10,2)"},
      {"string(30)", Db::kMySQL, "VARCHAR(30)"},
      // Not a type.
      {"", Db::kMySQL, kUnsupported},
      {" int", Db::kMySQL, kUnsupported},
      {"int ", Db::kPostgres, kUnsupported},
      {"(10)", Db::kMySQL, kUnsupported},
      {"varchar()", Db::kMySQL, kUnsupported},
      {"varchar(10", Db::kMySQL, kUnsupported},
      {"varchar(10)x", Db::kMySQL, kUnsupported},
      {"int); DROP TABLE users; --(1)", Db::kMySQL, kUnsupported},
      {"varchar(a)", Db::kMySQL, kUnsupported},
  };
  Catalogue catalogue;
  for (const Case& c : cases) {
    // The quotes make leading and trailing blanks visible in the trace.
    SCOPED_TRACE(std::string("\"") + c.dt + "\" db " +
                 std::to_string(static_cast<int>(c.db)));
    Result<std::string> got = ConvertDataType(TableOf(catalogue, c.db), c.dt);
    if (c.want == kUnsupported) {
      ASSERT_FALSE(got.ok()) << *got;
      EXPECT_EQ(got.status().message(), "UnSupported DataType");
      EXPECT_EQ(got.status().kind(), ErrorKind::kUnsupportedType);
    } else {
      ASSERT_TRUE(got.ok()) << got.status().message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

// A document written with portable types runs on every database: each type
// a database accepts converts on all three, or is one of that database's
// own, listed here (so a new entry that breaks portability is noticed).
TEST(ConvertDataTypeTest, TypesConvertEverywhereOrAreTheDatabasesOwn) {
  const std::set<std::string> own[] = {
      // MySQL
      {"BIT", "TINYINT", "MEDIUMINT", "SERIAL", "FLOAT", "DOUBLE", "DATETIME",
       "YEAR", "BINARY", "VARBINARY", "TINYBLOB", "TINYTEXT", "MEDIUMBLOB",
       "LONGBLOB", "LONGTEXT", "DEC", "FIXED", "STRING"},
      // PostgreSQL
      {"BIGSERIAL",   "BIT",    "BOX",     "BYTEA",    "CHARACTER",
       "CIDR",        "CIRCLE", "INET",    "LINE",     "LSEG",
       "MACADDR",     "MONEY",  "PATH",    "POINT",    "POLYGON",
       "SMALLSERIAL", "SERIAL", "TSQUERY", "TSVECTOR", "TXID_SNAPSHOT",
       "XML",         "VARBIT", "CHAR",    "INT8",     "TIMETZ",
       "TIMESTAMPTZ"},
      // SQLite
      {"TINYINT", "MEDIUMINT", "INT2", "INT8", "CHARACTER", "NCHAR", "NVARCHAR",
       "CLOB", "BLOB", "DOUBLE", "FLOAT", "DATETIME", "STRING"},
  };
  const Db dbs[] = {Db::kMySQL, Db::kPostgres, Db::kSQLite};
  Catalogue catalogue;
  // Goes through the conversion itself, so a name counts as portable only if all three databases
  // accept it.
  auto everywhere = [&](const std::string& name) {
    for (Db db : dbs) {
      if (!ConvertDataType(TableOf(catalogue, db), name).ok()) return false;
    }
    return true;
  };
  std::set<std::string> portable;
  for (Db db : dbs) {
    const std::set<std::string>& mine = own[static_cast<int>(db)];
    for (const TypeEntry& e : TableOf(catalogue, db).entries()) {
      SCOPED_TRACE(e.name + " db " + std::to_string(static_cast<int>(db)));
      // The two sides must differ, so each entry is either portable or listed, not both or
      // neither. UUID converts everywhere and must not be listed; MONEY fails on MySQL and must be
      // in the PostgreSQL list.
      EXPECT_NE(everywhere(e.name), mine.count(e.name) == 1);
      if (everywhere(e.name)) portable.insert(e.name);
    }
    // The loop above walks the tables, so it cannot notice a listed name that its table does not
    // have; this one does.
    for (const std::string& name : mine) {
      EXPECT_NE(TableOf(catalogue, db).Find(name), nullptr) << name;
    }
  }
  // What a document for all three may use (README lists the same).
  EXPECT_EQ(portable,
            (std::set<std::string>{"BIGINT", "BOOL", "BOOLEAN", "DATE",
                                   "DECIMAL", "INT", "INTEGER", "JSON", "JSONB",
                                   "NUMERIC", "REAL", "SMALLINT", "TEXT",
                                   "TIME", "TIMESTAMP", "UUID", "VARCHAR"}));
}

}  // namespace
}  // namespace quillfen
