#include "schema/sqlite_text.h"

#include <gtest/gtest.h>

namespace quillfen::schema {
namespace {

TEST(SqliteTextTest, TableTextGivesWhatThePragmasDoNot) {
  const SqliteTableText t = ParseSqliteTable(
      "CREATE TABLE \"t\" (\n"
      "  id integer PRIMARY KEY AUTOINCREMENT,\n"
      "  name TEXT COLLATE nocase CHECK (length(name) > 0) NOT NULL,\n"
      "  price decimal(10, 2) DEFAULT (1 + 2) CONSTRAINT positive CHECK "
      "(price >= 0),\n"
      "  twice int GENERATED ALWAYS AS (price * 2) STORED,\n"
      "  [odd, name] int AS (id + 1),\n"
      "  note text DEFAULT 'CHECK (x), COLLATE y', -- CHECK (no)\n"
      "  CONSTRAINT \"named\" CHECK (id <> 3),\n"
      "  CHECK ((id) > 0),\n"
      "  UNIQUE (name, price)\n"
      ") WITHOUT ROWID, STRICT");
  EXPECT_TRUE(t.autoincrement);
  EXPECT_TRUE(t.without_rowid);
  EXPECT_TRUE(t.strict);
  EXPECT_EQ(t.collations,
            (std::map<std::string, std::string>{{"name", "nocase"}}));
  EXPECT_EQ(t.generated, (std::map<std::string, std::string>{
                             {"twice", "price * 2"}, {"odd, name", "id + 1"}}));
  EXPECT_EQ(t.checks,
            (std::vector<SchemaPart>{{"", "CHECK (length(name) > 0)"},
                                     {"positive", "CHECK (price >= 0)"},
                                     {"named", "CHECK (id <> 3)"},
                                     {"", "CHECK ((id) > 0)"}}));
}

TEST(SqliteTextTest, PlainTableHasNothingExtra) {
  const SqliteTableText t =
      ParseSqliteTable("CREATE TABLE t (a INT, b VARCHAR(255) NOT NULL)");
  EXPECT_FALSE(t.autoincrement || t.without_rowid || t.strict);
  EXPECT_TRUE(t.collations.empty() && t.generated.empty() && t.checks.empty());
}

TEST(SqliteTextTest, TextAfterTheName) {
  struct Case {
    const char* sql;
    const char* keyword;
    const char* rest;
  } cases[] = {
      {"CREATE INDEX i ON t (lower(a)) WHERE a IS NOT NULL;", "INDEX",
       "(lower(a)) WHERE a IS NOT NULL"},
      {"CREATE UNIQUE INDEX IF NOT EXISTS \"i\" ON \"t\"(a DESC)", "INDEX",
       "(a DESC)"},
      {"CREATE VIEW v AS SELECT 1", "VIEW", "AS SELECT 1"},
      {"CREATE TEMP VIEW IF NOT EXISTS v (x) AS SELECT 1 ;\n", "VIEW",
       "(x) AS SELECT 1"},
      {"CREATE VIRTUAL TABLE f USING fts5(body)", "TABLE", "USING fts5(body)"},
      {"CREATE VIEW", "VIEW", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SqliteTextAfterName(c.sql, c.keyword), c.rest);
  }
}

TEST(SqliteTextTest, DefaultsKeepTheirParenthesesWhenTheyNeedThem) {
  struct Case {
    const char* pragma;
    const char* written;
  } cases[] = {
      {"0", "0"},
      {"-1.5", "-1.5"},
      {"'it''s'", "'it''s'"},
      {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
      {"NULL", "NULL"},
      {"X'00ff'", "X'00ff'"},
      {"\"x\"", "\"x\""},
      {"1+2", "(1+2)"},
      {"abs(-1)", "(abs(-1))"},
      {"- 1 * 2", "(- 1 * 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pragma);
    EXPECT_EQ(SqliteDefault(c.pragma), c.written);
  }
}

}  // namespace
}  // namespace quillfen::schema
