// The companion tables made by EnsureTable against the real servers and a
// real SQLite file: each once, inside a pass's transaction too, and on
// PostgreSQL the loser of a race for one name finding the winner's table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/mysql/session.h"
#include "session/postgres/session.h"
#include "session/sqlite/session.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"

namespace quillfen {
namespace {

using testing::Server;

// Runs each TEST_P once per server. A session made here is a local of the test body, so it is gone
// before the catalogue and console it was built with.
class CompanionTablesTest : public ::testing::TestWithParam<Server> {
 protected:
  // A failed Init is recorded and gives nullptr, since a fatal ASSERT cannot be used in a function
  // that returns a value; callers must therefore check the pointer before using it.
  std::unique_ptr<SqlSession> Connect(const Config& c, const Secret& password) {
    std::unique_ptr<SqlSession> d;
    switch (GetParam()) {
      case Server::kSqlite:
        d = std::make_unique<SQLiteStruct>(catalogue_, console_.console());
        break;
      case Server::kMariaDb:
        d = std::make_unique<MySQLStruct>(catalogue_, console_.console());
        break;
      case Server::kPostgres:
        d = std::make_unique<PostgresStruct>(catalogue_, console_.console());
        break;
    }
    Status s = d->Init(c, password, ConnectOptions{});
    EXPECT_TRUE(s.ok()) << s.message();
    return s.ok() ? std::move(d) : nullptr;
  }

  Catalogue catalogue_;
  testing::CapturedConsole console_;
};

INSTANTIATE_TEST_SUITE_P(AllServers, CompanionTablesTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(CompanionTablesTest, EachIsMadeOnce) {
  QF_SCRATCH_DATABASE(db, GetParam());
  std::unique_ptr<SqlSession> session = Connect(db.config(), db.password());
  ASSERT_NE(session, nullptr);
  struct Case {
    CompanionTable which;
    const char* name;
  } cases[] = {
      {CompanionTable::kHistory, "schema_migrations"},
      {CompanionTable::kChecksums, "schema_migrations_checksums"},
      {CompanionTable::kLock, "schema_migrations_lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<bool> made = session->EnsureTable(c.which);
    ASSERT_TRUE(made.ok()) << made.status().message();
    EXPECT_TRUE(*made);
    EXPECT_TRUE(db.HasTable(c.name));
    // The second call stops at EnsureTable's first look and sends no CREATE, hence false.
    made = session->EnsureTable(c.which);
    ASSERT_TRUE(made.ok()) << made.status().message();
    EXPECT_FALSE(*made);
  }
  // Reading the history selects from the new table, so this also shows that the created table fits
  // the session's own query.
  EXPECT_TRUE(session->RecordedVersions().ok());
}

TEST_P(CompanionTablesTest, InsideAPassItGoesWithThePass) {
  if (GetParam() == Server::kMariaDb) GTEST_SKIP() << "no DDL transactions";
  QF_SCRATCH_DATABASE(db, GetParam());
  std::unique_ptr<SqlSession> session = Connect(db.config(), db.password());
  ASSERT_NE(session, nullptr);
  Result<std::unique_ptr<PassTransaction>> pass =
      session->BeginPass(RunSafety{}, PassShape{false, true, true});
  ASSERT_TRUE(pass.ok()) << pass.status().message();
  Result<bool> made = session->EnsureChecksumTable();
  ASSERT_TRUE(made.ok()) << made.status().message();
  EXPECT_TRUE(*made);
  // The same connection sees its own uncommitted table, so this call finds it although the pass is
  // still open.
  made = session->EnsureChecksumTable();
  ASSERT_TRUE(made.ok()) << made.status().message();
  EXPECT_FALSE(*made);
  EXPECT_TRUE((*pass)->Commit().ok());  // a rehearsal: rolled back
  EXPECT_FALSE((*pass)->ended_early());
  EXPECT_FALSE(db.HasTable("schema_migrations_checksums"));
}

// The other connection makes the table while the session waits for the
// creation lock, after it found the table missing: its CREATE then fails,
// and the table counts as made by another run.
TEST(PostgresCompanionTableTest, TheLoserOfARaceFindsTheWinnersTable) {
  QF_SCRATCH_DATABASE(db, Server::kPostgres);
  Catalogue catalogue;
  testing::CapturedConsole console;
  PostgresStruct session(catalogue, console.console());
  ASSERT_TRUE(session.Init(db.config(), db.password(), ConnectOptions{}).ok());
  Result<std::unique_ptr<Connection>> other = db.Connect();
  ASSERT_TRUE(other.ok());
  const std::string table = "schema_migrations_checksums";
  // This lock lasts until the transaction ends, and its key is the one the session computes for
  // the same table name, so the creator has to wait at its lock statement.
  ASSERT_TRUE(
      (*other)
          ->Execute("BEGIN; SELECT pg_advisory_xact_lock(" +
                    std::to_string(PostgresStruct::CreateTableKey(table)) + ")")
          .ok());
  // Starts as a failure, so a creator that never assigned it could not pass.
  Result<bool> made = Status::Runtime("not run");
  std::thread creator([&] { made = session.EnsureChecksumTable(); });
  // Time for the creator to look for the table and reach the lock. A slower one finds the table at
  // its first look and returns false as well, so the test then passes without the race.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  CallOutcome winner = (*other)->Execute(
      session.writer().checksumStatement(SqlWriter::Checksums::kCreate) +
      "; COMMIT");
  // Joined before any ASSERT: an early return would destroy a joinable thread, which terminates
  // the program, and made may be read only once its writer is done.
  creator.join();
  ASSERT_TRUE(winner.ok()) << winner.status.message();
  ASSERT_TRUE(made.ok()) << made.status().message();
  EXPECT_FALSE(*made);
  // PostgreSQL refuses statements in a failed transaction, so this read works only if EnsureTable
  // rolled its own back.
  EXPECT_TRUE(session.RecordedChecksums().ok());
}

}  // namespace
}  // namespace quillfen
