/*
 * Pins down the exact output of the SQL text helpers with literal expected strings, covering
 * quoting, case mapping, index names, address splitting and version checks. The tests share no
 * state and need no database. Fnv1a64 is not exercised here.
 */
#include "dialect/sql_text.h"

#include <gtest/gtest.h>

namespace quillfen::sql {
namespace {

TEST(QuotedTest, DoublesTheQuoteInsideAndLeavesBareWithoutOne) {
  EXPECT_EQ(Quoted("users", "`"), "`users`");
  EXPECT_EQ(Quoted("a`b", "`"), "`a``b`");
  EXPECT_EQ(Quoted("say \"hi\"", "\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(Quoted("a\"b`c", "`"), "`a\"b``c`");  // only the dialect's quote
  EXPECT_EQ(Quoted("a`b", ""), "a`b");
  EXPECT_EQ(Quoted("", "\""), "\"\"");
}

// The C++ escapes hide the real text: "a\\'b" is the four characters a, backslash, quote, b. With
// escapes on, both middle characters are doubled; otherwise only the quote is.
TEST(LiteralTest, QuotesDoubledBackslashesOnlyWhereTheyEscape) {
  EXPECT_EQ(Literal("20150217103000", true), "'20150217103000'");
  EXPECT_EQ(Literal("1' OR '1'='1", false), "'1'' OR ''1''=''1'");
  EXPECT_EQ(Literal("a\\'b", true), "'a\\\\''b'");
  EXPECT_EQ(Literal("a\\'b", false), "'a\\''b'");
}

TEST(CaseTest, MapsLettersOfEveryScript) {
  EXPECT_EQ(UpperCase("unique"), "UNIQUE");
  // "ß" stays as it is, because its capital form "SS" would be two characters and the mapping
  // gives one for one.
  EXPECT_EQ(UpperCase("éclair ßπ"), "ÉCLAIR ßΠ");
  EXPECT_EQ(LowerCase("ÉTÉ_Ωmega"), "été_ωmega");
  // The literal is split because "B" is a hex digit and would otherwise be read as part of the
  // \xff escape.
  EXPECT_EQ(LowerCase("A\xff"
                      "B"),
            "a\xff"
            "b");  // not UTF-8: bytes kept
  EXPECT_EQ(AsciiUpperCase("vArchar(é)"), "VARCHAR(é)");
}

// In the folded row the pieces join to " i dx _`x` __u nq_" once lower-cased; removing quotes and
// blanks gives "idx_x__unq_", and trimming drops the last underscore.
TEST(IndexNameTest, Rule) {
  struct Case {
    const char* name;
    std::vector<std::string> field;
    const char* prefix;
    const char* suffix;
    const char* quote;
    const char* want;
  } cases[] = {
      {"bare, sorted", {"name ", "email "}, "", "", "", "email_name"},
      {"quoted, default prefix",
       {"`name` ", "`email` "},
       "idx",
       "",
       "`",
       "idx_email_name"},
      {"prefix ending in underscore",
       {"email ", "name "},
       "idx_",
       "",
       "",
       "idx__email_name"},
      {"no columns", {}, "idx", "", "`", "idx"},
      {"nothing at all", {}, "", "", "", ""},
      // The quote takes part in the order: "_" < "`" but " " < "_".
      {"a_b before a with backticks", {"`a` ", "`a_b` "}, "", "", "`", "a_b_a"},
      {"a before a_b bare", {"a ", "a_b "}, "", "", "", "a_a_b"},
      {"quote inside a column",
       {"\"we\"\"ird\" "},
       "idx",
       "",
       "\"",
       "idx_weird"},
      {"prefix and suffix folded",
       {"`x` "},
       " I dX ",
       "_U Nq_",
       "`",
       "idx_x__unq"},  // inner "__" stays
      {"other white space stays", {"`a\tb` "}, "idx", "", "`", "idx_a\tb"},
      {"letters of any script", {"`Ñame` "}, "ÍDX", "", "`", "ídx_ñame"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as all rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndexName(c.field, c.prefix, c.suffix, c.quote), c.want);
  }
}

TEST(IndexNameTest, OrderOfColumnsDoesNotMatter) {
  EXPECT_EQ(IndexName({"`b` ", "`a` ", "`c` "}, "idx", "", "`"),
            IndexName({"`c` ", "`a` ", "`b` "}, "idx", "", "`"));
}

TEST(IndexNameInStatementTest, OnlyUnusualNamesAreQuoted) {
  EXPECT_EQ(IndexNameInStatement("idx_email_name", "`"), "idx_email_name");
  EXPECT_EQ(IndexNameInStatement("ídx_ñame", "\""), "ídx_ñame");
  EXPECT_EQ(IndexNameInStatement("", "`"), "");
  EXPECT_EQ(IndexNameInStatement("idx_a;drop", "`"), "`idx_a;drop`");
  EXPECT_EQ(IndexNameInStatement("1abc", "\""), "\"1abc\"");
  // IndexName removes blanks but not tabs, so a tab can reach this point and has to be quoted.
  EXPECT_EQ(IndexNameInStatement("idx_a\tb", "\""), "\"idx_a\tb\"");
  EXPECT_EQ(IndexNameInStatement("a-b", ""), "a-b");
}

TEST(SplitHostPortTest, Forms) {
  using P = std::pair<std::string, std::string>;
  // The parentheses around P{...} keep the macro from taking the comma inside the braces as an
  // argument separator.
  EXPECT_EQ(SplitHostPort("localhost"), (P{"localhost", ""}));
  EXPECT_EQ(SplitHostPort("db.example:5433"), (P{"db.example", "5433"}));
  EXPECT_EQ(SplitHostPort("[::1]:6000"), (P{"::1", "6000"}));
  EXPECT_EQ(SplitHostPort("[::1]"), (P{"::1", ""}));
  EXPECT_EQ(SplitHostPort("::1"), (P{"::1", ""}));
  // Without digits after the colon nothing is split off, and the colon stays in the host.
  EXPECT_EQ(SplitHostPort("host:"), (P{"host:", ""}));
  EXPECT_EQ(SplitHostPort("host:pg"), (P{"host:pg", ""}));
  EXPECT_EQ(SplitHostPort(""), (P{"", ""}));
}

TEST(VersionIsZeroTest, Cases) {
  // "12a" and "1.5" count as zero despite their leading digits: one character that is not a digit
  // decides it.
  for (const char* zero :
       {"", "0", "000", "-0", "+", "12a", " 1", "1 ", "1.5"}) {
    SCOPED_TRACE(zero);
    EXPECT_TRUE(VersionIsZero(zero));
  }
  // One digit other than 0 is enough, as "0001" shows; the long run of nines would not fit in 64
  // bits.
  for (const char* ok :
       {"20150217103000", "-2", "+7", "0001", "99999999999999999999999"}) {
    SCOPED_TRACE(ok);
    EXPECT_FALSE(VersionIsZero(ok));
  }
}

}  // namespace
}  // namespace quillfen::sql
