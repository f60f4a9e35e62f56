/*
 * Pins the naming rule for indexes with a table of cases, then its independence from column order,
 * and last the choice between bare and quoted names in statements.
 */
#include "sql/index_name.h"

#include <gtest/gtest.h>

namespace quillfen::sql {
namespace {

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
    // Names the case in a failure message, since all cases share one EXPECT_EQ.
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
  // The ";" forces quotes; below, a leading digit and a tab do the same.
  EXPECT_EQ(IndexNameInStatement("idx_a;drop", "`"), "`idx_a;drop`");
  EXPECT_EQ(IndexNameInStatement("1abc", "\""), "\"1abc\"");
  EXPECT_EQ(IndexNameInStatement("idx_a\tb", "\""), "\"idx_a\tb\"");
  // The "-" is unusual too, but an empty quote has nothing to wrap the name in.
  EXPECT_EQ(IndexNameInStatement("a-b", ""), "a-b");
}

}  // namespace
}  // namespace quillfen::sql
