#include "schema/view_text.h"

#include <gtest/gtest.h>

#include "schema/sql_tokens.h"

namespace quillfen::schema {
namespace {

TEST(ViewTextTest, TheDatabasesNameGoesOutsideLiteralsOnly) {
  struct Case {
    const char* query;
    const char* without;
  } cases[] = {
      {"select `shop`.`t`.`a` AS `a` from `shop`.`t`",
       "select `t`.`a` AS `a` from `t`"},
      {"select 'x`shop`.y' AS `s` from `shop`.`t`",
       "select 'x`shop`.y' AS `s` from `t`"},
      {"select 'a\\'`shop`.' AS `s`", "select 'a\\'`shop`.' AS `s`"},
      {"select `shopx`.`t`.`a` from `shop` . `t`",
       "select `shopx`.`t`.`a` from `shop` . `t`"},
      {"select `sh``op`.`t`.a from `sh``op`.`t`", "select `t`.a from `t`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string db =
        std::string(c.query).find("sh``op") != std::string::npos ? "sh`op"
                                                                 : "shop";
    EXPECT_EQ(WithoutQualifier(c.query, db), c.without);
  }
}

TEST(ViewTextTest, ViewsMentionedAsNamesOnly) {
  const std::set<std::string> views = {"a", "b", "c", "self"};
  EXPECT_EQ(ViewsMentioned("SELECT * FROM \"a\" JOIN b ON 'c' = self.x", views,
                           "self", false),
            (std::vector<std::string>{"a", "b"}));
}

TEST(SqlTokensTest, CommentsAndLiteralsAreOneTokenOrNone) {
  const std::string sql = "a /* b */ 'c''d' -- e\n\"f\"\"g\" 1.5e3 (";
  std::vector<std::string> texts;
  for (const SqlToken& t : TokenizeSql(sql)) {
    texts.emplace_back(TokenText(sql, t));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "'c''d'", "\"f\"\"g\"",
                                             "1.5e3", "("}));
  EXPECT_EQ(NameOf(sql, TokenizeSql(sql)[2]), "f\"g");
}

}  // namespace
}  // namespace quillfen::schema
