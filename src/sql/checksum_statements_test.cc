// The checksum table's statements, pinned per database: its name beside
// the history table, quoting of names and values, and each upsert form.
#include <gtest/gtest.h>

#include "datatypes/catalogue.h"
#include "sql/sql_writer.h"

namespace quillfen {
namespace {

using C = SqlWriter::Checksums;

// Whole statements are compared, so a changed blank, column order or keyword fails here.
TEST(ChecksumStatementsTest, EachDatabasesForm) {
  Catalogue catalogue;
  // The two empty names are the index prefix and suffix, which no checksum statement uses.
  auto writer = [&catalogue](DbType t, const char* history) {
    return NewSqlWriter(
        t, catalogue, SqlNames{std::string(FactsOf(t).quote), "", "", history});
  };
  // The backtick inside the MySQL name makes the quoting visible; an ordinary name would read the
  // same with or without doubling.
  const auto my = writer(DbType::kMySQL, "h`ist");
  const auto pg = writer(DbType::kPostgres, "schema_migrations");
  const auto lite = writer(DbType::kSQLite, "schema_migrations");
  // The name comes back raw, with its single backtick; only the statements below quote it and
  // double the backtick.
  EXPECT_EQ(my->checksumTable(), "h`ist_checksums");
  EXPECT_EQ(my->checksumStatement(C::kCreate),
            "CREATE TABLE `h``ist_checksums` (`version` VARCHAR(15) PRIMARY "
            "KEY, `checksum` CHAR(64) NOT NULL, `applied_at` DATETIME NOT "
            "NULL DEFAULT CURRENT_TIMESTAMP)");
  EXPECT_EQ(pg->checksumStatement(C::kCreate),
            "CREATE TABLE \"schema_migrations_checksums\" (\"version\" "
            "VARCHAR(15) PRIMARY KEY, \"checksum\" CHAR(64) NOT NULL, "
            "\"applied_at\" TIMESTAMP WITH TIME ZONE NOT NULL DEFAULT "
            "CURRENT_TIMESTAMP)");
  // WITHOUT ROWID stores the rows in the primary key's own tree; an ordinary SQLite table would
  // keep a separate index for this text key.
  EXPECT_EQ(lite->checksumStatement(C::kCreate),
            "CREATE TABLE \"schema_migrations_checksums\" (\"version\" "
            "VARCHAR(15) PRIMARY KEY, \"checksum\" CHAR(64) NOT NULL, "
            "\"applied_at\" TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP) "
            "WITHOUT ROWID");
  // No ORDER BY, so a reader of the rows cannot count on their order.
  EXPECT_EQ(pg->checksumStatement(C::kAll),
            "SELECT \"version\", \"checksum\" FROM "
            "\"schema_migrations_checksums\"");

  // Values are literals, whatever they hold.
  EXPECT_EQ(my->checksumStatement(C::kApply, "7'\\", "ab"),
            "INSERT INTO `h``ist_checksums` (`version`, `checksum`, "
            "`applied_at`) VALUES ('7''\\\\', 'ab', CURRENT_TIMESTAMP) ON "
            "DUPLICATE KEY UPDATE `checksum` = VALUES(`checksum`), "
            "`applied_at` = VALUES(`applied_at`)");
  // A repair leaves `applied_at` out of the update: an existing row keeps its time, while a row
  // inserted anew still gets the current one.
  EXPECT_EQ(my->checksumStatement(C::kRepair, "7", "ab"),
            "INSERT INTO `h``ist_checksums` (`version`, `checksum`, "
            "`applied_at`) VALUES ('7', 'ab', CURRENT_TIMESTAMP) ON "
            "DUPLICATE KEY UPDATE `checksum` = VALUES(`checksum`)");
  // "excluded" is the row that was to be inserted, the counterpart of MySQL's VALUES(). The quote
  // in 7' is doubled, giving '7'''.
  EXPECT_EQ(pg->checksumStatement(C::kApply, "7'", "ab"),
            "INSERT INTO \"schema_migrations_checksums\" (\"version\", "
            "\"checksum\", \"applied_at\") VALUES ('7''', 'ab', "
            "CURRENT_TIMESTAMP) ON CONFLICT (\"version\") DO UPDATE SET "
            "\"checksum\" = excluded.\"checksum\", \"applied_at\" = "
            "excluded.\"applied_at\"");
  // REPLACE deletes the old row and inserts a new one. That suits kApply, which writes all three
  // columns afresh.
  EXPECT_EQ(lite->checksumStatement(C::kApply, "7", "ab"),
            "INSERT OR REPLACE INTO \"schema_migrations_checksums\" "
            "(\"version\", \"checksum\", \"applied_at\") VALUES ('7', 'ab', "
            "CURRENT_TIMESTAMP)");
  // REPLACE would reset "applied_at" here, so a repair updates the existing row in place and
  // touches the checksum alone.
  EXPECT_EQ(lite->checksumStatement(C::kRepair, "7", "ab"),
            "INSERT INTO \"schema_migrations_checksums\" (\"version\", "
            "\"checksum\", \"applied_at\") VALUES ('7', 'ab', "
            "CURRENT_TIMESTAMP) ON CONFLICT (\"version\") DO UPDATE SET "
            "\"checksum\" = excluded.\"checksum\"");
  // Only the version picks the row, so no checksum is passed; the value is quoted as in the
  // inserts.
  EXPECT_EQ(pg->checksumStatement(C::kDelete, "7'"),
            "DELETE FROM \"schema_migrations_checksums\" WHERE \"version\" = "
            "'7'''");
}

}  // namespace
}  // namespace quillfen
