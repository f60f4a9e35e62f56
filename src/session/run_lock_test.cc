// The run lock: its names, and that it keeps a second run out on a real
// server (SQLite: a lock file beside the database), says so, gives up after
// the timeout and goes with the session.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "common/hash.h"
#include "session/mysql/session.h"
#include "session/postgres/session.h"
#include "session/selection.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"

namespace quillfen {
namespace {

// A file checksum as the runner passes it.
const std::string kChecksum(64, 'c');

using std::chrono::seconds;
using testing::ScratchDatabase;
using testing::Server;

TEST(RunLockNameTest, Fnv1a64IsTheStandardHash) {
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(RunLockNameTest, MySqlNamesFitSixtyFourCharacters) {
  const std::string long_db(60, 'd');
  struct Case {
    const char* name;
    std::string db;
    std::string table;
    std::string want;  // empty: the hashed form
  } cases[] = {
      {"readable", "shop", "schema_migrations",
       "quillfen:shop:schema_migrations"},
      {"exactly 64", std::string(37, 'd'), "schema_migrations",
       "quillfen:" + std::string(37, 'd') + ":schema_migrations"},
      {"65 characters", std::string(38, 'd'), "schema_migrations", ""},
      {"long database", long_db, "schema_migrations", ""},
      {"colon in a name", "a:b", "c", ""},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = MySQLStruct::RunLockName(c.db, c.table);
    EXPECT_LE(name.size(), 64u);
    if (!c.want.empty()) {
      EXPECT_EQ(name, c.want);
    } else {
      EXPECT_EQ(name.size(), 25u) << name;  // "quillfen:" + 16 hex digits
      EXPECT_EQ(name.rfind("quillfen:", 0), 0u) << name;
    }
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(cases));
  // Long names that differ only at the end still get different locks.
  EXPECT_NE(MySQLStruct::RunLockName(long_db + "1", "h"),
            MySQLStruct::RunLockName(long_db + "2", "h"));
  EXPECT_NE(MySQLStruct::RunLockName("a:b", "c"),
            MySQLStruct::RunLockName("a", "b:c"));
}

TEST(RunLockNameTest, PostgresKeysTellDatabasesAndTablesApart) {
  const int64_t key = PostgresStruct::RunLockKey("shop", "schema_migrations");
  EXPECT_EQ(key, PostgresStruct::RunLockKey("shop", "schema_migrations"));
  EXPECT_NE(key, PostgresStruct::RunLockKey("shop2", "schema_migrations"));
  EXPECT_NE(key, PostgresStruct::RunLockKey("shop", "history"));
  EXPECT_NE(PostgresStruct::RunLockKey("ab", "c"),
            PostgresStruct::RunLockKey("a", "bc"));
  // A run schema's key is neither the database's nor another schema's.
  const int64_t in_a =
      PostgresStruct::RunLockKey("shop", "schema_migrations", "a");
  EXPECT_NE(key, in_a);
  EXPECT_NE(in_a, PostgresStruct::RunLockKey("shop", "schema_migrations", "b"));
}

class RunLockTest : public ::testing::TestWithParam<Server> {
 protected:
  // A connected dialect on `db`, writing to `console`.
  // A connected session and the run lock it took, which goes first.
  struct Run {
    std::unique_ptr<MigInterface> session;
    std::unique_ptr<RunLock> lock;
  };
  Run Open(const ScratchDatabase& db, testing::CapturedConsole& console) {
    Result<std::unique_ptr<MigInterface>> d =
        setDB(ParseDbType(db.config().DbType).value(), db.config(),
              db.password(), catalogue_, console.console());
    EXPECT_TRUE(d.ok()) << d.status().message();
    return Run{d.ok() ? std::move(*d) : nullptr, nullptr};
  }
  // Takes the run lock of `run`.
  Status Take(Run& run, seconds timeout) {
    Result<std::unique_ptr<RunLock>> lock =
        run.session->LockRun(RunSafety{timeout, true});
    if (!lock.ok()) return lock.status();
    run.lock = std::move(lock).value();
    return Status::Ok();
  }
  std::string Description(const ScratchDatabase& db) const {
    const std::string& name = db.settings().database;
    switch (GetParam()) {
      case Server::kSqlite:
        return "the run lock of the SQLite database " + name + " (lock file " +
               name + "-quillfen-lock)";
      case Server::kMariaDb:
        return "the MySQL lock \"" +
               MySQLStruct::RunLockName(name, "schema_migrations") + "\"";
      case Server::kPostgres:
        break;
    }
    return "the PostgreSQL advisory lock " +
           std::to_string(
               PostgresStruct::RunLockKey(name, "schema_migrations")) +
           " of database \"" + name +
           "\" (history table \"schema_migrations\")";
  }

  Catalogue catalogue_;
};

INSTANTIATE_TEST_SUITE_P(AllServers, RunLockTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(RunLockTest, SecondRunWaitsSaysSoAndGivesUp) {
  QF_SCRATCH_DATABASE(db, GetParam());
  testing::CapturedConsole first_console, second_console;
  Run first = Open(db, first_console);
  Run second = Open(db, second_console);
  ASSERT_TRUE(first.session && second.session);
  ASSERT_TRUE(Take(first, seconds(0)).ok());

  // No time to wait: no waiting line, only the failure.
  Status at_once = Take(second, seconds(0));
  EXPECT_EQ(at_once.kind(), ErrorKind::kLock);
  EXPECT_EQ(at_once.message(),
            "Gave up after 0 seconds waiting for " + Description(db) +
                ": another run still holds it (-lockTimeout sets how long to "
                "wait).");
  EXPECT_EQ(second_console.out(), "");

  const auto start = std::chrono::steady_clock::now();
  Status waited = Take(second, seconds(1));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(waited.message(),
            "Gave up after 1 second waiting for " + Description(db) +
                ": another run still holds it (-lockTimeout sets how long to "
                "wait).");
  EXPECT_EQ(second_console.out(),
            Framed(Label::kInfo, "Another run holds " + Description(db) +
                                     "; waiting up to 1 second...") +
                "\n");
  EXPECT_GE(took, seconds(1));
  EXPECT_LT(took, seconds(3));

  // Released on purpose, it is free at once.
  first.lock.reset();
  EXPECT_TRUE(Take(second, seconds(0)).ok());
  EXPECT_EQ(Take(first, seconds(0)).kind(), ErrorKind::kLock);
}

// A run that ends holding the lock, never releasing it (killed): the lock
// goes with its connection, or for SQLite with its process.
TEST_P(RunLockTest, TheLockGoesWithTheSession) {
  QF_SCRATCH_DATABASE(db, GetParam());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    testing::CapturedConsole console;
    Run holder = Open(db, console);
    _exit(holder.session != nullptr && Take(holder, seconds(0)).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  testing::CapturedConsole console;
  Run waiter = Open(db, console);
  ASSERT_NE(waiter.session, nullptr);
  Status s = Take(waiter, seconds(10));
  EXPECT_TRUE(s.ok()) << s.message();
}

TEST_P(RunLockTest, TransactionsOnlyWhereSchemaChangesRollBack) {
  QF_SCRATCH_DATABASE(db, GetParam());
  testing::CapturedConsole console;
  std::unique_ptr<MigInterface> d = Open(db, console).session;
  ASSERT_NE(d, nullptr);
  RunSafety without{seconds(0), false};
  {
    Result<std::unique_ptr<MigrationTransaction>> unit =
        d->BeginMigration(without);
    ASSERT_TRUE(unit.ok());
    EXPECT_FALSE((*unit)->unit().transaction);
  }
  Result<std::unique_ptr<MigrationTransaction>> unit =
      d->BeginMigration(RunSafety{});
  ASSERT_TRUE(unit.ok()) << unit.status().message();
  EXPECT_EQ((*unit)->unit().transaction, GetParam() != Server::kMariaDb);
  EXPECT_EQ((*unit)->unit().per_migration_lock, GetParam() == Server::kSqlite);
  EXPECT_EQ(FactsOf(d->writer().dbType()).rolls_back_schema_changes,
            GetParam() != Server::kMariaDb);
}

// SQLite reads the history again under each migration's write lock only
// when another connection has committed since the run read it; once one
// has, every later migration is checked too.
TEST(SqliteHistoryChangeTest, OnlyOtherConnectionsCommitsCount) {
  QF_SCRATCH_DATABASE(db, Server::kSqlite);
  Catalogue catalogue;
  testing::CapturedConsole console;
  auto opened = setDB(DbType::kSQLite, db.config(), db.password(), catalogue,
                      console.console());
  auto other = setDB(DbType::kSQLite, db.config(), db.password(), catalogue,
                     console.console());
  ASSERT_TRUE(opened.ok() && other.ok());
  MigInterface& run = **opened;
  ASSERT_TRUE(run.CreateMigrationTable().ok());
  // Opens a unit, says whether it saw the history changed, and commits
  // migration `id` in it (none for "").
  auto migrate = [](MigInterface& session, const std::string& id) {
    Result<std::unique_ptr<MigrationTransaction>> unit =
        session.BeginMigration(RunSafety{});
    EXPECT_TRUE(unit.ok()) << unit.status().message();
    if (!unit.ok()) return false;
    const bool changed = (*unit)->unit().history_may_have_changed;
    if (!id.empty()) {
      EXPECT_TRUE(
          (*unit)
              ->Run(Migration{id, {}, {}}, {}, Direction::kUp, kChecksum)
              .ok());
      EXPECT_TRUE((*unit)->Commit().ok());
    }
    return changed;
  };

  // Before the history was read nothing is known.
  EXPECT_TRUE(migrate(run, ""));
  ASSERT_TRUE(run.RecordedVersions().ok());
  // Its own commits do not count.
  EXPECT_FALSE(migrate(run, "1"));
  EXPECT_FALSE(migrate(run, ""));

  migrate(**other, "2");
  EXPECT_TRUE(migrate(run, ""));
  EXPECT_TRUE(migrate(run, ""));  // still: the history read is out of date

  ASSERT_TRUE(run.RecordedVersions().ok());
  EXPECT_FALSE(migrate(run, ""));
}

}  // namespace
}  // namespace quillfen
