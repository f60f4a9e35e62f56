#include "datatypes/catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace quillfen {
namespace {

TEST(CatalogueTest, TableSizesAndDistinctNames) {
  Catalogue c;
  EXPECT_EQ(c.MySQLSupportedDataTypes().size(), 32u);
  EXPECT_EQ(c.PostgreSQLSupportedDataTypes().size(), 40u);
  EXPECT_EQ(c.SQLite3SupportedDataTypes().size(), 23u);
  std::set<std::string> all;
  for (const RegisteredTable& r : c.ListSuppDataTypes()) {
    std::set<std::string> own;
    for (const TypeEntry& e : r.table->entries()) {
      EXPECT_TRUE(own.insert(e.name).second) << r.display_name << " " << e.name;
      EXPECT_FALSE(e.canonical.empty());
      all.insert(e.name);
    }
  }
  EXPECT_EQ(all.size(), 63u);
  ASSERT_EQ(c.ListSuppDataTypes().size(), 3u);
  EXPECT_EQ(c.ListSuppDataTypes()[0].display_name, "MySQL");
  EXPECT_EQ(c.ListSuppDataTypes()[1].display_name, "PostgreSQL");
  EXPECT_EQ(c.ListSuppDataTypes()[2].display_name, "SQLite3");
}

TEST(CatalogueTest, LookupsAndAcceptance) {
  Catalogue c;
  struct Case {
    const TypeTable& table;
    const char* name;
    const char* canonical;  // nullptr: absent
  } cases[] = {
      {c.MySQLSupportedDataTypes(), "INT", "INTEGER"},
      {c.MySQLSupportedDataTypes(), "STRING", "VARCHAR(255)"},
      {c.MySQLSupportedDataTypes(), "BOOL", "BOOLEAN"},
      {c.MySQLSupportedDataTypes(), "UUID", nullptr},
      {c.PostgreSQLSupportedDataTypes(), "INT", "INT"},
      {c.PostgreSQLSupportedDataTypes(), "TXID_SNAPSHOT", "TXID_SNAPSHOT"},
      {c.PostgreSQLSupportedDataTypes(), "TIMESTAMP", nullptr},
      {c.SQLite3SupportedDataTypes(), "CLOB", "TEXT"},
      {c.SQLite3SupportedDataTypes(), "DATETIME", "NUMERIC"},
      {c.SQLite3SupportedDataTypes(), "int", nullptr},  // keys are upper case
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string* got = k.table.Find(k.name);
    if (k.canonical == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, k.canonical);
    }
  }
  EXPECT_TRUE(c.IsAcceptedAnywhere("MONEY"));
  EXPECT_TRUE(c.IsAcceptedAnywhere("INT2"));
  EXPECT_FALSE(c.IsAcceptedAnywhere("FOO"));
  EXPECT_FALSE(c.IsAcceptedAnywhere("money"));
}

}  // namespace
}  // namespace quillfen
