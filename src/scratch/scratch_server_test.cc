// Scratch databases on the three databases: made empty with a history
// table, dropped when done, also when a replay on them fails; nothing but
// what the run made is dropped.
#include "scratch/scratch_server.h"

#include <gtest/gtest.h>

#include "datatypes/catalogue.h"
#include "platform/files.h"
#include "scratch/replay.h"
#include "scratch/verify.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::Server;

// Runs each test once per server of AllServers(), with the server as the parameter. The base
// fixture supplies db_, the configured database that the scratch ones are made beside.
class ScratchServerTest : public testing::ScratchDatabaseTest {
 protected:
  // A parameter that is neither kPostgres nor kMariaDb falls through to SQLite, so a server added
  // to the suite needs a branch of its own here.
  DbType Type() const {
    return GetParam() == Server::kPostgres  ? DbType::kPostgres
           : GetParam() == Server::kMariaDb ? DbType::kMySQL
                                            : DbType::kSQLite;
  }
  // A failure is recorded with its message but does not end the test; the null returned is what
  // each test's ASSERT_NE then stops on.
  std::unique_ptr<ScratchServer> Open() {
    Result<std::unique_ptr<ScratchServer>> server =
        ScratchServer::Open(Type(), db_->config(), db_->password(), catalogue_,
                            console_.console(), {});
    EXPECT_TRUE(server.ok()) << server.status().message();
    return server.ok() ? std::move(server).value() : nullptr;
  }
  // True when the server has a database of that name.
  bool Exists(const std::string& name) {
    // The name goes into the literal unescaped, which suits the names passed here: generated ones
    // and the configured database's.
    const std::string literal = "'" + name + "'";
    // MySQL lists its databases as schemata, PostgreSQL in pg_database. SQLite never gets here:
    // one test returns before its first call and the other loops over an empty created().
    return !db_->Column(GetParam() == Server::kPostgres
                            ? "SELECT datname FROM pg_database WHERE datname "
                              "= " +
                                  literal
                            : "SELECT schema_name FROM "
                              "information_schema.schemata WHERE "
                              "schema_name = " +
                                  literal)
                .empty();
  }

  // The server keeps a reference to this, so it is a fixture member and outlives the server local
  // to each test.
  const Catalogue catalogue_;
  testing::CapturedConsole console_;
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, ScratchServerTest, testing::AllServers(),
                         testing::ServerParamName);

TEST_P(ScratchServerTest, ScratchDatabasesAreMadeEmptyAndDropped) {
  std::unique_ptr<ScratchServer> server = Open();
  ASSERT_NE(server, nullptr);
  {
    // Both live only in this block, so their destructors have dropped the databases by the loop
    // after it, while the server they call is still alive.
    Result<std::unique_ptr<ScratchDatabase>> a = server->Create();
    Result<std::unique_ptr<ScratchDatabase>> b = server->Create();
    ASSERT_TRUE(a.ok() && b.ok());
    Result<bool> history = (*a)->session().HistoryTableExists();
    EXPECT_TRUE(history.ok() && *history);
    Result<Schema> schema = (*a)->ReadSchema();
    ASSERT_TRUE(schema.ok()) << schema.status().message();
    // Empty although the history table exists, because ReadSchema leaves that table out.
    EXPECT_TRUE(schema->empty());
    // Each is a database of its own.
    ASSERT_TRUE((*a)->session()
                    .CatalogueConnection()
                    ->Execute("CREATE TABLE only_in_a (x INT)")
                    .ok());
    Result<Schema> other = (*b)->ReadSchema();
    ASSERT_TRUE(other.ok()) << other.status().message();
    EXPECT_TRUE(other->empty());
    if (GetParam() == Server::kSqlite) {
      EXPECT_EQ((*a)->name(), ":memory:");
      EXPECT_TRUE(server->created().empty());
      EXPECT_FALSE(PathExists(":memory:-quillfen-lock"));
      return;
    }
    ASSERT_EQ(server->created().size(), 2u);
    EXPECT_NE((*a)->name(), (*b)->name());
    EXPECT_TRUE((*a)->name().starts_with("quillfen_scratch_"));
    EXPECT_TRUE(Exists((*a)->name()));
  }
  // created() keeps a name after its database is dropped, which is what makes this check possible.
  for (const std::string& name : server->created()) EXPECT_FALSE(Exists(name));
  EXPECT_TRUE(Exists(db_->settings().database));
  EXPECT_EQ(console_.err(), "");
}

TEST_P(ScratchServerTest, AFailingReplayStillDropsItsScratchDatabases) {
  std::unique_ptr<ScratchServer> server = Open();
  ASSERT_NE(server, nullptr);
  std::vector<ReplayFile> files(2);
  for (ReplayFile& f : files) {
    // The element's offset plus one: the files get "1" and "2" as both version and path.
    f.migration.ID = f.path = std::to_string(&f - files.data() + 1);
    f.migration.Up.Sql = "CREATE TABLE t (a INT)";  // the second fails
    f.migration.Down.Sql = "DROP TABLE t";
  }
  // An empty selection verifies both files. File 1 goes up, down and up again, leaving t in place;
  // file 2's first up then meets the existing t, so Verify returns an error naming 2 instead of a
  // report.
  Result<VerifyReport> report = Verify(*server, files, {}, RunSafety{}, {});
  EXPECT_FALSE(report.ok());
  EXPECT_NE(report.status().message().find("On the scratch database, 2: "),
            std::string::npos)
      << report.status().message();
  // Shows that the loop below has names to check.
  if (GetParam() != Server::kSqlite) EXPECT_FALSE(server->created().empty());
  for (const std::string& name : server->created()) EXPECT_FALSE(Exists(name));
}

}  // namespace
}  // namespace quillfen
