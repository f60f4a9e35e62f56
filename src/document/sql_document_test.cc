// The SQL form of migrations: the sections' SQL byte for byte, the header
// lines, and the refusals of what would run wrongly if read leniently.
#include "document/sql_document.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Mixes LF and CR LF line ends and leaves the last line without one.
TEST(SqlDocumentTest, SectionsKeepTheirBytes) {
  Migration m;
  const std::string text =
      "-- plan: the index first\n"
      "\n"
      "-- quillfen:lint-ignore drop-table nothing reads it since 4.2\n"
      "-- quillfen:up\n"
      "CREATE TABLE t (a INT);\r\n"
      "\n"
      "  -- a comment;  'x'\tkept\n"
      "-- quillfen:down\r\n"
      "DROP TABLE t;";
  ASSERT_TRUE(DecodeSqlDocument(text, "20150217103000", &m).ok());
  EXPECT_EQ(m.ID, "20150217103000");
  // Only the line feed before the down line is gone; the CR LF and the empty line inside the
  // section stay.
  EXPECT_EQ(m.Up.Sql,
            "CREATE TABLE t (a INT);\r\n\n  -- a comment;  'x'\tkept");
  // The CR LF after the down directive belongs to that directive's line, and the open last line
  // has nothing to strip.
  EXPECT_EQ(m.Down.Sql, "DROP TABLE t;");
  ASSERT_EQ(m.Lint.Ignore.size(), 1u);
  EXPECT_EQ(m.Lint.Ignore[0].Rule, "drop-table");
  // The rule ends at the first space, and the later spaces stay in the reason.
  EXPECT_EQ(m.Lint.Ignore[0].Reason, "nothing reads it since 4.2");
  EXPECT_EQ(m.Transaction, "");
}

TEST(SqlDocumentTest, WrittenFormReadsBackToTheSameMigration) {
  Migration m;
  m.ID = "1";
  // Ends in its own line feed, so the written text has two before the down line; reading takes off
  // one and the comparison below still finds the other.
  m.Up.Sql = "CREATE TABLE t (a INT);\nINSERT INTO t VALUES (1);\n";
  // An empty text adds nothing after its directive, not even a line feed.
  m.Down.Sql = "";
  m.Transaction = "false";
  m.Lint.Ignore = {{"drop-table", "empty"}};
  Result<std::string> text = EncodeSqlDocument(m);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "-- quillfen:transaction false\n"
            "-- quillfen:lint-ignore drop-table empty\n"
            "-- quillfen:up\n"
            "CREATE TABLE t (a INT);\nINSERT INTO t VALUES (1);\n\n"
            "-- quillfen:down\n");
  Migration back;
  // The text carries no version, so the same "1" is passed in for the two migrations to compare
  // equal.
  ASSERT_TRUE(DecodeSqlDocument(*text, "1", &back).ok());
  EXPECT_EQ(back, m);
}

TEST(SqlDocumentTest, WhatCannotBeWrittenIsRefused) {
  Migration records;
  records.Up.DropTable = {{"t"}};
  Migration directive;
  // Written as is, the second line would end the up section after "SELECT 1;" when read back.
  directive.Up.Sql = "SELECT 1;\n-- quillfen:down\nDROP TABLE t;";
  Migration reason;
  reason.Lint.Ignore = {{"drop-table", "two\nlines"}};
  // Each one trips a different check of the encoder: records, section text, lint ignore.
  for (const Migration* m : {&records, &directive, &reason}) {
    EXPECT_EQ(EncodeSqlDocument(*m).status().kind(), ErrorKind::kFile);
  }
}

TEST(SqlDocumentTest, MisplacedOrUnknownDirectivesAreRefused) {
  // Messages are compared whole, line number included. The two without a number concern a missing
  // section, which is known only after the last line.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"-- quillfen:down\n",
       "line 1: the down section comes before the up section"},
      {"-- just a comment\n", "there is no -- quillfen:up line"},
      {"-- quillfen:up\nSELECT 1;\n", "there is no -- quillfen:down line"},
      {"SELECT 1;\n-- quillfen:up\n-- quillfen:down\n",
       "line 1: SQL before -- quillfen:up belongs to no section"},
      {"-- quillfen:up\n-- quillfen:up\n-- quillfen:down\n",
       "line 2: a second up section"},
      {"-- quillfen:up\n-- quillfen:down\n-- quillfen:down\n",
       "line 3: a second down section"},
      {"-- quillfen:up\n-- quillfen:transaction false\n-- quillfen:down\n",
       "line 2: -- quillfen:transaction belongs before -- quillfen:up"},
      {"-- quillfen:transaction no\n-- quillfen:up\n-- quillfen:down\n",
       "line 1: -- quillfen:transaction takes false (or true), once"},
      {"-- quillfen:lint-ignore\n-- quillfen:up\n-- quillfen:down\n",
       "line 1: -- quillfen:lint-ignore needs a rule and a reason"},
      {"-- quillfen:upp\n-- quillfen:down\n",
       "line 1: unknown directive \"-- quillfen:upp\" (up, down, transaction, "
       "lint-ignore)"},
      {"--quillfen:up\n-- quillfen:down\n",
       "line 1: \"--quillfen:up\" is not written as a directive: write -- "
       "quillfen:WORD"},
      {"-- quillfen:up\n-- Quillfen:down\n",
       "line 2: \"-- Quillfen:down\" is not written as a directive: write -- "
       "quillfen:WORD"},
  };
  for (const Case& c : cases) {
    // Names the failing text, since the cases share the same assertions.
    SCOPED_TRACE(c.text);
    Migration m;
    Status s = DecodeSqlDocument(c.text, "1", &m);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }
}

}  // namespace
}  // namespace quillfen
