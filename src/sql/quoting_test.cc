/*
 * Pins the exact text that the quoting functions return, including empty names, a missing quote
 * and the two backslash modes. The default check runs from a table of values, mostly near misses
 * of a number or a keyword, each traced by its value when it fails.
 */
#include "sql/quoting.h"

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

TEST(LiteralTest, QuotesDoubledBackslashesOnlyWhereTheyEscape) {
  EXPECT_EQ(Literal("20150217103000", true), "'20150217103000'");
  EXPECT_EQ(Literal("1' OR '1'='1", false), "'1'' OR ''1''=''1'");
  // The value is four characters, a, backslash, quote, b. In this mode both middle ones are
  // doubled, while the next case doubles the quote alone.
  EXPECT_EQ(Literal("a\\'b", true), "'a\\\\''b'");
  EXPECT_EQ(Literal("a\\'b", false), "'a\\''b'");
}

TEST(IsPlainDefaultTest, NumbersAndFourWordsOnly) {
  struct Case {
    const char* value;
    bool plain;
  } cases[] = {
      {"0", true},
      {"-5", true},
      {"+1.25", true},
      {"007", true},
      {"TRUE", true},
      {"false", true},
      {"Null", true},
      {"current_timestamp", true},
      {"CURRENT_TIMESTAMP", true},
      {"1.", false},
      {".5", false},
      {"1e5", false},
      {"0x1F", false},
      {"1.2.3", false},
      {"--1", false},
      {"-", false},
      {"", false},
      {" 1", false},
      {"1 ", false},
      {"now()", false},
      {"current_date", false},
      {"1; DROP TABLE t", false},
      {"\xd9\xa3", false},  // a digit of another script is no digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IsPlainDefault(c.value), c.plain);
  }
}

}  // namespace
}  // namespace quillfen::sql
