/*
 * Pins the exact SQL of the dump and drop texts on small schemas built by hand, and the order that
 * Canonicalise gives to views. Shop lists its parts out of order and then canonicalises them, so
 * the PostgreSQL and SQLite expectations depend on that ordering as well as on the text functions.
 * The MySQL test skips that step, having a single table.
 */
#include "schema/dump_text.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Two tables that refer to each other, with a sequence, an index and two
// views, one reading the other.
Schema Shop(DbType db_type) {
  Schema s;
  s.db_type = db_type;
  SchemaTable a;
  a.name = "a";
  a.columns = {{"id", "integer NOT NULL"}, {"b_id", "integer"}};
  // The check is listed before the primary key, but the PostgreSQL dump expects "a_pkey" first:
  // Canonicalise swaps them.
  a.constraints = {{"a_check", "CHECK (id > 0)"},
                   {"a_pkey", "PRIMARY KEY (id)"}};
  a.foreign_keys = {{"a_b", "FOREIGN KEY (b_id) REFERENCES b(id)"}};
  SchemaTable b;
  b.name = "b";
  b.columns = {{"id", "integer"}};
  // A key without a name: it is dumped as a bare FOREIGN KEY, and DropText has no statement for
  // it.
  b.foreign_keys = {{"", "FOREIGN KEY (id) REFERENCES a(id)"}};
  // Options are printed as they stand for each database kind, so this SQLite wording also appears
  // in the PostgreSQL expectation.
  b.options = "WITHOUT ROWID";
  s.tables = {b, a};
  s.indexes = {{"b", "ib", "UNIQUE ", "(\"id\")"}};
  // v2 reads v1, as its last field says, so the dump has to turn this order round.
  s.views = {{"v2", "", "AS SELECT * FROM v1", {"v1"}},
             {"v1", "", "AS SELECT 1", {}}};
  // One sequence is owned by a column and one by nothing, which covers both branches of the dump
  // and the drop.
  if (db_type == DbType::kPostgres) {
    s.sequences = {{"s", "AS integer START WITH 1", "\"a\".\"id\""},
                   {"free", "AS bigint", ""}};
  }
  Canonicalise(s);
  return s;
}

TEST(DumpTextTest, PostgresTablesThenOwnersIndexesKeysAndViewsInOrder) {
  EXPECT_EQ(DumpText(Shop(DbType::kPostgres)),
            "CREATE SEQUENCE \"free\" AS bigint;\n"
            "\n"
            "CREATE SEQUENCE \"s\" AS integer START WITH 1;\n"
            "\n"
            "CREATE TABLE \"a\" (\n"
            "  \"id\" integer NOT NULL,\n"
            "  \"b_id\" integer,\n"
            "  CONSTRAINT \"a_pkey\" PRIMARY KEY (id),\n"
            "  CONSTRAINT \"a_check\" CHECK (id > 0)\n"
            ");\n"
            "\n"
            "CREATE TABLE \"b\" (\n"
            "  \"id\" integer\n"
            ") WITHOUT ROWID;\n"
            "\n"
            "ALTER SEQUENCE \"s\" OWNED BY \"a\".\"id\";\n"
            "\n"
            "CREATE UNIQUE INDEX \"ib\" ON \"b\" (\"id\");\n"
            "\n"
            "ALTER TABLE \"a\" ADD CONSTRAINT \"a_b\" FOREIGN KEY (b_id) "
            "REFERENCES b(id);\n"
            "\n"
            "ALTER TABLE \"b\" ADD FOREIGN KEY (id) REFERENCES a(id);\n"
            "\n"
            "CREATE VIEW \"v1\" AS SELECT 1;\n"
            "\n"
            "CREATE VIEW \"v2\" AS SELECT * FROM v1;\n");
  // Views and tables come in reverse order of the dump. Neither the unnamed key of "b" nor the
  // owned sequence "s" gets a statement.
  EXPECT_EQ(DropText(Shop(DbType::kPostgres)),
            "DROP VIEW \"v2\";\n\nDROP VIEW \"v1\";\n\n"
            "ALTER TABLE \"a\" DROP CONSTRAINT \"a_b\";\n\n"
            "DROP TABLE \"b\";\n\nDROP TABLE \"a\";\n\n"
            "DROP SEQUENCE \"free\";\n");
}

TEST(DumpTextTest, SqliteKeepsForeignKeysInItsTables) {
  const std::string text = DumpText(Shop(DbType::kSQLite));
  // The match runs to the closing bracket, which shows that the key is the table's last line and
  // has no comma after it.
  EXPECT_NE(text.find("  CONSTRAINT \"a_check\" CHECK (id > 0),\n"
                      "  CONSTRAINT \"a_b\" FOREIGN KEY (b_id) REFERENCES "
                      "b(id)\n);"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ALTER TABLE"), std::string::npos) << text;
  EXPECT_EQ(DropText(Shop(DbType::kSQLite)),
            "DROP VIEW \"v2\";\n\nDROP VIEW \"v1\";\n\n"
            "DROP TABLE \"b\";\n\nDROP TABLE \"a\";\n");
}

TEST(DumpTextTest, MySqlQuotesWithBackticks) {
  Schema s;
  s.db_type = DbType::kMySQL;
  SchemaTable t;
  // The backtick in the name must come out doubled, or it would end the quoted name early.
  t.name = "we`ird";
  t.columns = {{"a", "int(11)"}};
  s.tables = {t};
  EXPECT_EQ(DumpText(s), "CREATE TABLE `we``ird` (\n  `a` int(11)\n);\n");
  // A default Schema has no objects, so not even a line end is written.
  EXPECT_EQ(DumpText(Schema{}), "");
}

TEST(CanonicaliseTest, ViewsFollowTheViewsTheyRead) {
  Schema s;
  // a reads c and c reads b, so the order has to be b, c, a. d reads a name that is not in the
  // schema, which does not hold it back or drop it.
  s.views = {{"a", "", "", {"c"}},
             {"b", "", "", {}},
             {"c", "", "", {"b"}},
             {"d", "", "", {"missing"}}};
  Canonicalise(s);
  std::vector<std::string> order;
  for (const SchemaView& v : s.views) order.push_back(v.name);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "d"}));
}

}  // namespace
}  // namespace quillfen
