// Taking SQLite's CREATE TABLE texts apart and editing them, as a rebuild
// does: what is not changed keeps its text.
#include "sql/table_definition.h"

#include <gtest/gtest.h>

namespace quillfen::sql {
namespace {

// Every item holds commas or brackets that must not split the list or close it early: in the
// comment, in the name [size, big], in DECIMAL(10, 2) and in the string ',)'. A scan that skipped
// any one of these would give a count other than five.
TEST(TableDefinitionTest, ItemsKeepTheirTextAndNames) {
  Result<TableDefinition> def = ParseTableDefinition(
      "CREATE TABLE \"t\" (\n  \"id\" INTEGER PRIMARY KEY, -- the key, (sic\n"
      "  [size, big] DECIMAL(10, 2) DEFAULT (1 + 2),\n"
      "  `note` TEXT CHECK (note <> ',)') COLLATE NOCASE,\n"
      "  CONSTRAINT \"fk_t_id\" FOREIGN KEY (id) REFERENCES p (id),\n"
      "  UNIQUE (note)) WITHOUT ROWID");
  ASSERT_TRUE(def.ok()) << def.status().message();
  // Fatal on purpose: the lines below index up to items[4].
  ASSERT_EQ(def->items.size(), 5u);
  EXPECT_EQ(def->items[0].column, "id");
  // A comment after a separator stands before the next item.
  EXPECT_EQ(def->items[0].text, "\"id\" INTEGER PRIMARY KEY");
  // The newline must stay with the comment. Without it, "--" would swallow the column definition
  // once Text() writes the item out again.
  EXPECT_TRUE(def->items[1].text.starts_with("-- the key, (sic\n"));
  EXPECT_EQ(def->items[1].column, "size, big");
  EXPECT_EQ(def->items[2].column, "note");
  EXPECT_EQ(def->items[3].constraint, "fk_t_id");
  EXPECT_EQ(def->items[3].column, "");
  EXPECT_EQ(def->items[4].column, "");
  EXPECT_EQ(def->tail, ") WITHOUT ROWID");
  EXPECT_NE(def->FindColumn("NOTE"), nullptr);
}

TEST(TableDefinitionTest, WhatIsNoListOfColumnsIsRefused) {
  // In order: no bracketed list, a virtual table, a list that never closes, a quote left open that
  // takes the closing bracket with it, and another kind of statement.
  for (const char* text :
       {"CREATE TABLE t AS SELECT 1", "CREATE VIRTUAL TABLE t USING fts5(a)",
        "CREATE TABLE t (a INT", "CREATE TABLE t (a 'x)", "DROP TABLE t"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseTableDefinition(text).status().kind(), ErrorKind::kFile);
  }
}

// NULL, NOT and DEFAULT mean different things by position. In "DEFAULT NULL NULL" the first NULL
// is the default's value and the second a constraint, and both go. After REFERENCES, "SET NULL",
// "SET DEFAULT" and "NOT DEFERRABLE" belong to the foreign key and stay. "CONSTRAINT nn" goes
// together with its NOT NULL, as a name left alone would attach to COLLATE.
TEST(TableDefinitionTest, ChangedColumnKeepsEveryOtherConstraint) {
  struct Case {
    const char* column;
    const char* want;
  } cases[] = {
      {"a INT NOT NULL DEFAULT 1", "a TEXT"},
      {"a INT DEFAULT NULL NULL", "a TEXT"},
      {"a INT DEFAULT -1 UNIQUE", "a TEXT UNIQUE"},
      {"a INT DEFAULT (abs(-2)) CHECK (a > 0)", "a TEXT CHECK (a > 0)"},
      {"a INT REFERENCES p (id) ON DELETE SET NULL ON UPDATE SET DEFAULT "
       "NOT DEFERRABLE NOT NULL",
       "a TEXT REFERENCES p (id) ON DELETE SET NULL ON UPDATE SET DEFAULT "
       "NOT DEFERRABLE"},
      {"\"a\" VARCHAR(10) CONSTRAINT nn NOT NULL COLLATE NOCASE",
       "\"a\" TEXT COLLATE NOCASE"},
      {"a", "a TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Result<TableDefinition> def =
        ParseTableDefinition(std::string("CREATE TABLE t (") + c.column + ")");
    ASSERT_TRUE(def.ok());
    // False and "" mean that the column ends up without NOT NULL and DEFAULT, not that the old
    // ones are kept.
    EXPECT_EQ(ChangedColumn(def->items[0], "TEXT", false, ""), c.want);
  }
  Result<TableDefinition> def =
      ParseTableDefinition("CREATE TABLE t (a INT PRIMARY KEY DEFAULT 2)");
  ASSERT_TRUE(def.ok());
  // The new clauses stand directly after the type, ahead of the constraints that were kept,
  // wherever the old DEFAULT stood.
  EXPECT_EQ(ChangedColumn(def->items[0], "REAL", true, "'x'"),
            "a REAL NOT NULL DEFAULT 'x' PRIMARY KEY");
}

TEST(TableDefinitionTest, NamedConstraintsAreRemovedWhereverTheyStand) {
  Result<TableDefinition> def = ParseTableDefinition(
      "CREATE TABLE t (a INT CONSTRAINT \"fk_t_a\" REFERENCES p (id) NOT "
      "NULL, b INT, CONSTRAINT Positive CHECK (b > 0))");
  ASSERT_TRUE(def.ok());
  EXPECT_TRUE(RemoveConstraint(*def, "positive"));
  EXPECT_TRUE(RemoveConstraint(*def, "fk_t_a"));
  EXPECT_FALSE(RemoveConstraint(*def, "missing"));
  // The table constraint went as a whole item, while the column constraint lost only its name and
  // REFERENCES p (id). The NOT NULL behind it belongs to the column and stays.
  EXPECT_EQ(def->Text(), "CREATE TABLE t (a INT NOT NULL, b INT)");
}

TEST(TableDefinitionTest, GeneratedColumnsAreKnown) {
  Result<TableDefinition> def = ParseTableDefinition(
      "CREATE TABLE t (a INT, b INT GENERATED ALWAYS AS (a * 2) STORED, "
      "c AS (a + 1))");
  ASSERT_TRUE(def.ok());
  EXPECT_FALSE(TableDefinition::IsGenerated(def->items[0]));
  EXPECT_TRUE(TableDefinition::IsGenerated(def->items[1]));
  // Column c has neither a type nor GENERATED ALWAYS, so the bare AS has to be enough.
  EXPECT_TRUE(TableDefinition::IsGenerated(def->items[2]));
}

}  // namespace
}  // namespace quillfen::sql
