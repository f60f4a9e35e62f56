// Names against each database's limit: bytes on PostgreSQL, characters on
// MySQL, none on SQLite; a section's names, derived index names included,
// refused before anything is translated.
#include "sql/name_limit.h"

#include <gtest/gtest.h>

// Sections are written with designated initializers naming only the lists
// they fill.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "sql/sql_writer.h"

namespace quillfen {
namespace {

TEST(NameLimitTest, EachDatabaseCountsItsOwnWay) {
  const std::string e_acute = "\xC3\xA9";  // two bytes, one character
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += e_acute;  // 80 bytes
  struct Case {
    DbType db;
    std::string name;
    bool fits;
  } cases[] = {
      {DbType::kPostgres, std::string(63, 'a'), true},
      {DbType::kPostgres, std::string(64, 'a'), false},
      {DbType::kPostgres, accented, false},  // 40 characters, 80 bytes
      {DbType::kMySQL, std::string(64, 'a'), true},
      {DbType::kMySQL, std::string(65, 'a'), false},
      {DbType::kMySQL, accented, true},
      {DbType::kSQLite, std::string(1000, 'a'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(DbTypeName(c.db)) + " " +
                 std::to_string(c.name.size()));
    Status s = sql::CheckNameLength(c.db, "table", c.name);
    EXPECT_EQ(s.ok(), c.fits) << s.message();
    if (!s.ok()) EXPECT_EQ(s.kind(), ErrorKind::kFile);
  }
  EXPECT_EQ(
      sql::CheckNameLength(DbType::kPostgres, "column", std::string(64, 'c'))
          .message(),
      "the column name \"" + std::string(64, 'c') +
          "\" is 64 bytes long; PostgreSQL allows at most 63 bytes in a "
          "name (it would cut a longer one short)");
  EXPECT_EQ(
      sql::CheckNameLength(DbType::kMySQL, "table", std::string(65, 't'))
          .message(),
      "the table name \"" + std::string(65, 't') +
          "\" is 65 characters long; MySQL allows at most 64 characters in a "
          "name");
}

TEST(NameLimitTest, SectionNamesAreCheckedBeforeTranslation) {
  Catalogue catalogue;
  const std::string long_name(64, 'x');
  const std::string short_name = "users";
  const Column ok_column{"id", "int"};
  const Column long_column{long_name, "int"};
  struct Case {
    const char* name;
    UpDown mig;
    std::string says;  // "" when the names fit
  } cases[] = {
      {"create table", {.CreateTable = {{long_name, {ok_column}}}}, "table"},
      {"column", {.CreateTable = {{short_name, {long_column}}}}, "column"},
      {"add column", {.AddColumn = {{short_name, {long_column}}}}, "column"},
      {"drop column", {.DropColumn = {{short_name, {long_column}}}}, "column"},
      {"drop table", {.DropTable = {{long_name}}}, "table"},
      {"rename to", {.RenameTable = {{short_name, long_name}}}, "table"},
      // Each column fits; the name joined from them does not.
      {"derived index name",
       {.AddIndex = {{short_name,
                      "",
                      {{std::string(40, 'a'), ""},
                       {std::string(40, 'b'), ""}}}}},
       "index"},
      {"dropped index",
       {.DropIndex = {{short_name, "", {{std::string(60, 'a'), ""}}}}},
       "index"},
      {"all short", {.AddIndex = {{short_name, "", {{"email", ""}}}}}, ""},
  };
  // The run's names: the prefix makes "idx_" + 60 letters too long.
  const std::unique_ptr<SqlWriter> postgres = NewSqlWriter(
      DbType::kPostgres, catalogue, SqlNames{"\"", "idx", "", "history"});
  const std::unique_ptr<SqlWriter> sqlite = NewSqlWriter(
      DbType::kSQLite, catalogue, SqlNames{"\"", "idx", "", "history"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = postgres->CheckNames(c.mig, "up");
    if (c.says.empty()) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_EQ(s.kind(), ErrorKind::kFile);
      EXPECT_TRUE(s.message().starts_with("in the up section, the " + c.says +
                                          " name \""))
          << s.message();
      // Translation refuses what it would otherwise cut short.
      Result<std::vector<std::string>> sql = postgres->Translate(c.mig, "up");
      EXPECT_EQ(sql.status().message(), s.message());
    }
    EXPECT_TRUE(sqlite->CheckNames(c.mig, "up").ok());
  }
}

}  // namespace
}  // namespace quillfen
