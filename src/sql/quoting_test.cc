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
  EXPECT_EQ(Literal("a\\'b", true), "'a\\\\''b'");
  EXPECT_EQ(Literal("a\\'b", false), "'a\\''b'");
}

}  // namespace
}  // namespace quillfen::sql
