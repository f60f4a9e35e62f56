/*
 * Checks ParsePostgres against the real grammar: where it cuts statements, what text and tree they
 * keep, and how it reports empty and refused input.
 */
#include "pgparse/pg_parser.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(PgParserTest, SplitsAsTheServerDoes) {
  // Semicolons inside quotes, dollar quotes and comments split nothing.
  Result<std::vector<PgStatement>> parsed = ParsePostgres(
      "CREATE INDEX CONCURRENTLY i ON t (a);\n"
      "-- note; not a statement\n"
      "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;\n"
      "UPDATE t SET a = ';'");
  ASSERT_TRUE(parsed.ok()) << parsed.status().message();
  ASSERT_EQ(parsed->size(), 3u);
  EXPECT_EQ((*parsed)[0].text, "CREATE INDEX CONCURRENTLY i ON t (a)");
  EXPECT_TRUE((*parsed)[0].tree.contains("IndexStmt"));
  EXPECT_TRUE((*parsed)[0].tree["IndexStmt"].value("concurrent", false));
  // A statement's range starts right after the previous semicolon, so the comment above it stays
  // in its text, while the newline before that is trimmed.
  EXPECT_EQ((*parsed)[1].text,
            "-- note; not a statement\n"
            "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql");
  // Without a closing semicolon, this one covers the piece that runs to the end.
  EXPECT_EQ((*parsed)[2].text, "UPDATE t SET a = ';'");
  EXPECT_TRUE((*parsed)[2].tree.contains("UpdateStmt"));
}

TEST(PgParserTest, EmptyTextHasNoStatementAndBadTextSaysWhere) {
  Result<std::vector<PgStatement>> empty = ParsePostgres("  -- nothing\n");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  Result<std::vector<PgStatement>> bad = ParsePostgres("CREATE TABLEX t ()");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().kind(), ErrorKind::kFile);
  // "CREATE" and its blank take bytes 0 to 6, so the refused word starts at 7.
  EXPECT_EQ(bad.status().message(),
            "syntax error at or near \"TABLEX\" (at byte 7)");
}

}  // namespace
}  // namespace quillfen
