/*
 * Feeds CheckExpression texts that must pass and texts that must be refused with kFile.
 */
#include "sql/check_expression.h"

#include <gtest/gtest.h>

namespace quillfen::sql {
namespace {

TEST(CheckExpressionTest, OneExpressionOrRefused) {
  for (const char* ok :
       {"total >= 0", "status IN ('a;b', 'it''s')", "(a > 0) AND (b < 1)",
        "\"odd;name\" > 0", "note <> '--' AND x <> '/*'"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(CheckExpression(ok).ok()) << CheckExpression(ok).message();
  }
  // "a > 0) OR (1 = 1" has as many ")" as "(", so counting them alone would let it pass.
  for (const char* bad : {
           "",
           "   ",
           "a > 0); DROP TABLE t; --",
           "a > 0) OR (1 = 1",
           "(a > 0",
           "a > 0 -- comment",
           "a > 0 /* x */",
           "a > 0 # x",
           "'unclosed",
           "a = 'x\\' OR 1 = 1",  // a backslash reads apart per database
           "a = $$x$$",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CheckExpression(bad).kind(), ErrorKind::kFile);
  }
}

}  // namespace
}  // namespace quillfen::sql
