/*
 * Pins the contents of the type tables through a fresh Catalogue in each test: row counts and
 * unique names, canonical spellings, row order, and which names take a scale. Three of the tests
 * walk a local array of cases, with SCOPED_TRACE naming the case that fails.
 */
#include "datatypes/catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace quillfen {
namespace {

TEST(CatalogueTest, TableSizesAndDistinctNames) {
  Catalogue c;
  // MySQL's 35 are 26 canonical rows, 6 aliases and 3 portable additions; a row added to a builder
  // has to be counted here too.
  EXPECT_EQ(c.MySQLSupportedDataTypes().size(), 35u);
  EXPECT_EQ(c.PostgreSQLSupportedDataTypes().size(), 43u);
  EXPECT_EQ(c.SQLite3SupportedDataTypes().size(), 30u);
  std::set<std::string> all;
  for (const RegisteredTable& r : c.ListSuppDataTypes()) {
    std::set<std::string> own;
    for (const TypeEntry& e : r.table->entries()) {
      // insert().second is false for a repeated name, whose later row Entry could never reach
      // because it returns the first match.
      EXPECT_TRUE(own.insert(e.name).second) << r.display_name << " " << e.name;
      EXPECT_FALSE(e.canonical.empty());
      all.insert(e.name);
    }
  }
  // The three tables hold 108 rows together, but a name shared between them counts once in the
  // set.
  EXPECT_EQ(all.size(), 64u);  // JSONB is the one name no table had
  ASSERT_EQ(c.ListSuppDataTypes().size(), 3u);
  EXPECT_EQ(c.ListSuppDataTypes()[0].display_name, "MySQL");
  EXPECT_EQ(c.ListSuppDataTypes()[1].display_name, "PostgreSQL");
  EXPECT_EQ(c.ListSuppDataTypes()[2].display_name, "SQLite3");
}

TEST(CatalogueTest, LookupsAndAcceptance) {
  Catalogue c;
  // `table` is a reference, so `c` has to outlive the cases.
  struct Case {
    const TypeTable& table;
    const char* name;
    const char* canonical;  // nullptr: absent
  } cases[] = {
      {c.MySQLSupportedDataTypes(), "INT", "INTEGER"},
      {c.MySQLSupportedDataTypes(), "STRING", "VARCHAR(255)"},
      {c.MySQLSupportedDataTypes(), "BOOL", "BOOLEAN"},
      {c.MySQLSupportedDataTypes(), "UUID", "CHAR(36)"},
      {c.MySQLSupportedDataTypes(), "JSONB", "JSON"},
      {c.MySQLSupportedDataTypes(), "MONEY", nullptr},
      {c.PostgreSQLSupportedDataTypes(), "INT", "INT"},
      {c.PostgreSQLSupportedDataTypes(), "TXID_SNAPSHOT", "TXID_SNAPSHOT"},
      {c.PostgreSQLSupportedDataTypes(), "TIMESTAMP", "TIMESTAMP"},
      {c.PostgreSQLSupportedDataTypes(), "DATETIME", nullptr},
      {c.SQLite3SupportedDataTypes(), "CLOB", "TEXT"},
      {c.SQLite3SupportedDataTypes(), "DATETIME", "NUMERIC"},
      {c.SQLite3SupportedDataTypes(), "TIME", "NUMERIC"},
      {c.SQLite3SupportedDataTypes(), "UUID", "TEXT"},
      {c.SQLite3SupportedDataTypes(), "STRING", "TEXT"},
      {c.SQLite3SupportedDataTypes(), "int", nullptr},  // keys are upper case
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string* got = k.table.Find(k.name);
    if (k.canonical == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      // ASSERT ends the test here, before a null `got` is dereferenced.
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, k.canonical);
    }
  }
  // MONEY has a row in PostgreSQL's table alone and INT2 in SQLite's alone, so these pass only if
  // the search goes past the first table.
  EXPECT_TRUE(c.IsAcceptedAnywhere("MONEY"));
  EXPECT_TRUE(c.IsAcceptedAnywhere("INT2"));
  EXPECT_FALSE(c.IsAcceptedAnywhere("FOO"));
  EXPECT_FALSE(c.IsAcceptedAnywhere("money"));
}

// The rows of each table come in the order they were written: the portable
// additions only after the rows every earlier version listed.
TEST(CatalogueTest, AdditionsComeAfterTheEarlierRows) {
  Catalogue c;
  struct Case {
    const TypeTable& table;
    size_t earlier;
    const char* last_earlier;
    std::vector<const char*> added;
  } cases[] = {
      {c.MySQLSupportedDataTypes(), 32, "STRING", {"JSON", "JSONB", "UUID"}},
      {c.PostgreSQLSupportedDataTypes(),
       40,
       "TIMESTAMPTZ",
       {"TIMESTAMP", "TIME", "JSONB"}},
      {c.SQLite3SupportedDataTypes(),
       23,
       "DATETIME",
       {"TIMESTAMP", "TIME", "BOOL", "STRING", "UUID", "JSON", "JSONB"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.last_earlier);
    const std::vector<TypeEntry>& e = k.table.entries();
    // Fatal on a mismatch, because the indexing below relies on this size: for MySQL, 32 + 3 = 35
    // rows, with STRING at index 31 and JSON at 32.
    ASSERT_EQ(e.size(), k.earlier + k.added.size());
    EXPECT_EQ(e[k.earlier - 1].name, k.last_earlier);
    for (size_t i = 0; i < k.added.size(); ++i) {
      EXPECT_EQ(e[k.earlier + i].name, k.added[i]);
    }
  }
}

// One flagged row is enough when the configured database lacks the name: DOUBLE is true for
// PostgreSQL through MySQL's flag, although SQLite's DOUBLE row has none. FOO has no row in any
// table and gives false.
TEST(CatalogueTest, ScaleIsDecidedByTheConfiguredDatabase) {
  Catalogue c;
  struct Case {
    const char* name;
    DbType db;
    bool takes;
  } cases[] = {
      {"DECIMAL", DbType::kMySQL, true},
      {"FIXED", DbType::kMySQL, true},
      {"DOUBLE", DbType::kMySQL, true},
      {"NUMERIC", DbType::kPostgres, true},
      {"DECIMAL", DbType::kSQLite, true},
      {"VARCHAR", DbType::kMySQL, false},
      {"INT", DbType::kPostgres, false},
      {"REAL", DbType::kPostgres, false},
      {"REAL", DbType::kSQLite, false},
      {"MONEY", DbType::kPostgres, false},
      // Unknown to the configured database: the others decide.
      {"FIXED", DbType::kPostgres, true},
      {"DOUBLE", DbType::kPostgres, true},
      {"MONEY", DbType::kMySQL, false},
      {"FOO", DbType::kMySQL, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " +
                 std::to_string(static_cast<int>(k.db)));
    EXPECT_EQ(c.TakesScale(k.name, k.db), k.takes);
  }
  // Addresses are compared, so TableOf has to return the very table the accessor does, not an
  // equal copy.
  EXPECT_EQ(&c.TableOf(DbType::kPostgres), &c.PostgreSQLSupportedDataTypes());
  EXPECT_EQ(&c.TableOf(DbType::kSQLite), &c.SQLite3SupportedDataTypes());
  EXPECT_EQ(&c.TableOf(DbType::kMySQL), &c.MySQLSupportedDataTypes());
}

}  // namespace
}  // namespace quillfen
