/*
 * Tests StatusJson on reports whose entries mostly come from MigrationStates, so sorting and
 * classification are exercised together with the JSON form. One test compares the complete text,
 * the other parses the output back and looks at single values.
 */
#include "runner/status_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

// The keys and their order are what tools read: pinned byte for byte.
TEST(StatusJsonTest, KeysInTheirOrder) {
  // The files are given unsorted. Version 1 has the recorded checksum "a" and is applied; 3 has
  // "c" recorded against "edited" and is modified. Versions 2 and 4 are not recorded and are
  // smaller than the newest recorded version "5", so both are out of order. "0" and "5" are
  // recorded without a file.
  StatusReport report{
      DbType::kPostgres, "schema_migrations", true, true,
      MigrationStates({{"2", "m/2.json.qlfen", "b"},
                       {"1", "m/1.json.qlfen", "a"},
                       {"3", "m/3.json.qlfen", "edited"},
                       {"4", "m/4.json.qlfen", "d"}},
                      {"1", "0", "3", "5"}, {{"1", "a"}, {"3", "c"}})};
  EXPECT_EQ(StatusJson(report),
            R"({
  "database_type": "postgres",
  "history_table": "schema_migrations",
  "history_table_exists": true,
  "checksum_table": "schema_migrations_checksums",
  "checksum_table_exists": true,
  "applied": [
    {
      "version": "1",
      "file": "m/1.json.qlfen",
      "state": "applied"
    },
    {
      "version": "3",
      "file": "m/3.json.qlfen",
      "state": "modified"
    }
  ],
  "pending": [
    {
      "version": "2",
      "file": "m/2.json.qlfen",
      "state": "pending_out_of_order"
    },
    {
      "version": "4",
      "file": "m/4.json.qlfen",
      "state": "pending_out_of_order"
    }
  ],
  "missing_file": [
    {
      "version": "0",
      "file": null,
      "state": "missing_file"
    },
    {
      "version": "5",
      "file": null,
      "state": "missing_file"
    }
  ],
  "counts": {
    "applied": 2,
    "pending": 2,
    "missing_file": 2,
    "modified": 1,
    "applied_unverified": 0,
    "pending_out_of_order": 2
  }
}
)");
}

// Empty arrays stay arrays; a path that is no UTF-8 still gives JSON, and
// quotes and backslashes in it come back as they were.
TEST(StatusJsonTest, AlwaysAValidObject) {
  // Without states nothing is pushed into the arrays, which must still come out as [] and not as
  // null.
  StatusReport empty{DbType::kSQLite, "t", false, false, {}};
  nlohmann::json doc = nlohmann::json::parse(StatusJson(empty));
  EXPECT_EQ(doc["database_type"], "sqlite3");
  EXPECT_EQ(doc["applied"], nlohmann::json::array());
  EXPECT_EQ(doc["counts"]["pending"], 0);

  // The byte FF never occurs in UTF-8. Nothing is recorded, so both files are plain pending and
  // keep their version order.
  StatusReport odd{DbType::kMySQL, "t", true, true,
                   MigrationStates({{"1", "a\"b\\c/1.json.x", ""},
                                    {"2", "bad\xff/2.json.x", ""}},
                                   {}, {})};
  doc = nlohmann::json::parse(StatusJson(odd));
  EXPECT_EQ(doc["pending"][0]["file"], "a\"b\\c/1.json.x");
  // EF BF BD is U+FFFD in UTF-8: the one bad byte became one replacement character.
  EXPECT_EQ(doc["pending"][1]["file"], "bad\xef\xbf\xbd/2.json.x");
  EXPECT_EQ(doc["database_type"], "mysql");
}

}  // namespace
}  // namespace quillfen
