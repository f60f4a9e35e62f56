#include "fleet/targets_file.h"

#include <gtest/gtest.h>

namespace quillfen::fleet {
namespace {

struct Want {
  int line;
  std::string name, url, schema;
};

TEST(TargetsFileTest, LinesCommentsAndFields) {
  const std::string text =
      "\xEF\xBB\xBF# the fleet\n"
      "\n"
      "eu-1 postgres://app:s3cret@db1/shop\n"
      "\tpostgres://app@db2:5433/shop   schema=tenant_1  # trailing note\n"
      "us.east_2 mysql://app@db3/shop\r\n"
      "   # indented comment\n"
      "local sqlite:data/app.db schema=x#y\n"
      "sqlite3:/var/lib/a.db";  // no line end at the end
  Result<std::vector<TargetLine>> lines = ParseTargetsFile(text, "fleet.txt");
  ASSERT_TRUE(lines.ok()) << lines.status().message();
  const std::vector<Want> want = {
      {3, "eu-1", "postgres://app:s3cret@db1/shop", ""},
      {4, "", "postgres://app@db2:5433/shop", "tenant_1"},
      {5, "us.east_2", "mysql://app@db3/shop", ""},
      {7, "local", "sqlite:data/app.db", "x#y"},
      {8, "", "sqlite3:/var/lib/a.db", ""},
  };
  ASSERT_EQ(lines->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*lines)[i].line, want[i].line);
    EXPECT_EQ((*lines)[i].name, want[i].name);
    EXPECT_EQ((*lines)[i].url, want[i].url);
    EXPECT_EQ((*lines)[i].schema, want[i].schema);
  }
}

TEST(TargetsFileTest, ABadLineIsNamedByItsNumberAndShowsNoUrl) {
  const std::string url = "postgres://app:s3cret@db/shop";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"a " + url + "\nb\n",
       "f:2: no database URL (a line is [NAME] URL "
       "[schema=SCHEMA])"},
      {url + " " + url, "f:1: two URLs on one line (one target a line)"},
      {"a b " + url,
       "f:1: two names on one line (a line is [NAME] URL "
       "[schema=SCHEMA])"},
      {url + " extra",
       "f:1: unknown field after the URL (a line is [NAME] "
       "URL [schema=SCHEMA])"},
      {"schema=x " + url, "f:1: the schema comes after the URL"},
      {url + " schema=a schema=b", "f:1: two schemas on one line"},
      {url + " schema=", "f:1: schema= without a schema"},
      {url + " schema=" + std::string(64, 's'),
       "f:1: the schema is longer than PostgreSQL's 63 bytes"},
      {"eu/1 " + url,
       "f:1: the name \"eu/1\" holds a character other than "
       "letters, digits, \".\", \"_\" and \"-\""},
      {std::string(65, 'n') + " " + url,
       "f:1: the name is longer than 64 characters"},
      {"a " + url + "\n\na sqlite:x.db\n",
       "f:3: the name \"a\" is taken by "
       "line 1"},
      // What would colour or move the terminal when the line is shown.
      {"a " + url + "\x1b[2J\n", "f:1: a control character"},
      {std::string("a sqlite:x.db\0", 14), "f:1: a control character"},
      {"# only comments\n\n   \n", "f: names no target"},
      {"", "f: names no target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<TargetLine>> lines = ParseTargetsFile(c.text, "f");
    ASSERT_FALSE(lines.ok());
    EXPECT_EQ(lines.status().kind(), ErrorKind::kUsage);
    EXPECT_EQ(lines.status().message(), c.message);
    EXPECT_EQ(lines.status().message().find("s3cret"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillfen::fleet
