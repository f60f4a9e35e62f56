#include "common/db_type.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Every word in any letter case, and nothing else: a misspelt type must
// never fall back to one database.
TEST(DbTypeTest, ParsesTheSevenWordsInAnyCase) {
  struct Case {
    const char* word;
    std::optional<DbType> want;
  } cases[] = {
      {"mysql", DbType::kMySQL},       {"MariaDB", DbType::kMySQL},
      {"postgres", DbType::kPostgres}, {"PostgreSQL", DbType::kPostgres},
      {"PG", DbType::kPostgres},       {"sqlite3", DbType::kSQLite},
      {"SQLite", DbType::kSQLite},     {"", std::nullopt},
      {"oracle", std::nullopt},        {"postgre", std::nullopt},
      {"sqlite3 ", std::nullopt},      {"my sql", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ParseDbType(c.word), c.want);
  }
  for (DbType t : {DbType::kMySQL, DbType::kPostgres, DbType::kSQLite}) {
    EXPECT_EQ(ParseDbType(DbTypeName(t)), t);
  }
}

}  // namespace
}  // namespace quillfen
