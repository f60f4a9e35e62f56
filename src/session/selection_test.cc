/*
 * Checks the path from settings to a connected session without a database server. The first test
 * asks NewDialect for a session of each database type and looks only at its class. The second
 * takes setDB through a real connection, to an SQLite file in a temporary directory, and through
 * one that fails. The last connects to nothing: it calls the sessions' static parameter functions
 * on a table of host and port settings.
 */
#include "session/selection.h"

#include <gtest/gtest.h>

#include "session/mysql/session.h"
#include "session/postgres/session.h"
#include "session/sqlite/session.h"
#include "testing/captured_console.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

TEST(NewDialectTest, OneDialectPerDatabaseType) {
  Catalogue catalogue;
  testing::CapturedConsole console;
  for (DbType type : {DbType::kMySQL, DbType::kPostgres, DbType::kSQLite}) {
    SCOPED_TRACE(DbTypeName(type));
    std::unique_ptr<MigInterface> d =
        NewDialect(type, catalogue, console.console());
    // Each check compares "the cast succeeds" with "this is the type asked for", so a wrong class
    // fails as well as a missing one. A PostgresStruct returned for kSQLite would fail this check
    // and the next; a null pointer would fail the check of its own type.
    EXPECT_EQ(dynamic_cast<PostgresStruct*>(d.get()) != nullptr,
              type == DbType::kPostgres);
    EXPECT_EQ(dynamic_cast<SQLiteStruct*>(d.get()) != nullptr,
              type == DbType::kSQLite);
    EXPECT_EQ(dynamic_cast<MySQLStruct*>(d.get()) != nullptr,
              type == DbType::kMySQL);
  }
}

TEST(SetDbTest, SqliteFileNeedsNoServer) {
  // The catalogue and console come before the sessions so that they are destroyed after them; a
  // session keeps references to both.
  Catalogue catalogue;
  testing::CapturedConsole console;
  testing::TempDir dir;
  Config c;
  c.DbType = "sqlite3";
  c.DbName = dir.File("app.db");
  c.MigrationTableName = "schema_migrations";
  c.IndexPrefix = "idx";
  auto d = setDB(ParseDbType(c.DbType).value(), c, Secret(), catalogue,
                 console.console());
  // Stops the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(d.ok()) << d.status().message();
  auto* lite = dynamic_cast<SQLiteStruct*>(d->get());
  ASSERT_NE(lite, nullptr);
  // The quote is empty until Init, so this also shows that setDB initialised the session.
  EXPECT_EQ(lite->quote(), "\"");
  EXPECT_EQ(lite->settings(), c);
  EXPECT_TRUE((*d)->CreateMigrationTable().ok());

  // Nothing creates missing/dir, so the file cannot be opened. The first session keeps its own
  // copy of the settings and is unaffected by this change.
  c.DbName = dir.File("missing/dir/app.db");
  auto bad = setDB(ParseDbType(c.DbType).value(), c, Secret(), catalogue,
                   console.console());
  ASSERT_FALSE(bad.ok());
  // OpenWaiting returns this kind at once; only kUnreachable and kReadOnlyServer are retried.
  EXPECT_EQ(bad.status().kind(), ErrorKind::kDatabase);
}

TEST(ConnectParamsTest, HostPortAndCredentialsReachTheClient) {
  struct Case {
    const char* name;
    const char* host;
    const char* port;
    ConnectParams (*params)(const Config&);
    // A port inside the host setting wins over DbPort: "db:3310" with "3306" gives "db" and
    // "3310", and "[::1]:6001" loses its brackets. An empty port stays empty for MySQL but becomes
    // "5432" for PostgreSQL.
    const char* want_host;
    const char* want_port;
  } cases[] = {
      {"MySQL defaults", "localhost", "3306", MySQLStruct::ConnectParamsFor,
       "localhost", "3306"},
      {"MySQL other port", "db", "3307", MySQLStruct::ConnectParamsFor, "db",
       "3307"},
      {"MySQL empty port: standard", "db", "", MySQLStruct::ConnectParamsFor,
       "db", ""},
      {"MySQL host:port", "db:3310", "3306", MySQLStruct::ConnectParamsFor,
       "db", "3310"},
      // No port given (ConnectionConfig empties the default's): 5432; a
      // port given is that port, MySQL's 3306 too.
      {"PostgreSQL empty port: standard", "localhost", "",
       PostgresStruct::ConnectParamsFor, "localhost", "5432"},
      {"PostgreSQL 3306 given", "localhost", "3306",
       PostgresStruct::ConnectParamsFor, "localhost", "3306"},
      {"PostgreSQL other port", "pg", "5433", PostgresStruct::ConnectParamsFor,
       "pg", "5433"},
      {"PostgreSQL host:port", "pg:6000", "3306",
       PostgresStruct::ConnectParamsFor, "pg", "6000"},
      {"PostgreSQL v6 host:port", "[::1]:6001", "5433",
       PostgresStruct::ConnectParamsFor, "::1", "6001"},
      {"SQLite: only the file", "db", "3306", SQLiteStruct::ConnectParamsFor,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.DbHostname = c.host;
    config.DbPort = c.port;
    config.DbUsername = "u";
    config.DbName = "shop";
    ConnectParams p = c.params(config);
    EXPECT_EQ(p.host, c.want_host);
    EXPECT_EQ(p.port, c.want_port);
    EXPECT_EQ(p.database, "shop");
    // Every case sets DbUsername to "u", so SQLite's empty user shows that the setting is dropped,
    // while the database name is still passed on.
    bool sqlite = c.params == SQLiteStruct::ConnectParamsFor;
    EXPECT_EQ(p.user, sqlite ? "" : "u");
    EXPECT_STREQ(p.password, "");  // only Open hands the password over
  }
}

}  // namespace
}  // namespace quillfen
