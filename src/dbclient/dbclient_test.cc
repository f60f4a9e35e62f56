#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "dbclient/client_error.h"
#include "dbclient/client_library.h"
#include "dbclient/connection.h"
#include "testing/clear_text_server.h"
#include "testing/scratch_database.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::ScratchDatabase;
using testing::Server;
using testing::ServerSettings;

class ConnectionTest : public ::testing::TestWithParam<Server> {};

INSTANTIATE_TEST_SUITE_P(AllServers, ConnectionTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// Returns null after a recorded failure, because gtest's ASSERT macros cannot be used in a
// function that returns a value. Callers therefore check the pointer before using it.
std::unique_ptr<Connection> MustConnect(const ScratchDatabase& db) {
  Result<std::unique_ptr<Connection>> c = db.Connect();
  EXPECT_TRUE(c.ok()) << c.status().message();
  return c.ok() ? std::move(*c) : nullptr;
}

TEST_P(ConnectionTest, ReadsValuesAndColumns) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->Execute("CREATE TABLE t (v VARCHAR(15))").ok());
  ASSERT_TRUE(c->Execute("INSERT INTO t (v) VALUES ('b'), (NULL), ('a')").ok());

  auto none = c->QueryValue("SELECT v FROM t WHERE v='zz'");
  ASSERT_TRUE(none.ok()) << none.status().message();
  EXPECT_FALSE(none->has_value());
  // An aggregate without GROUP BY gives one row even when it has nothing to add up, so this is a
  // NULL value, whereas the query above gives no row at all.
  auto null = c->QueryValue("SELECT max(v) FROM t WHERE v IS NULL");
  ASSERT_TRUE(null.ok()) << null.status().message();
  EXPECT_FALSE(null->has_value());
  auto max = c->QueryValue("SELECT max(v) FROM t");
  ASSERT_TRUE(max.ok());
  EXPECT_EQ(max->value_or("<none>"), "b");

  // The servers differ in whether NULL sorts first or last; as it is skipped, the expected list is
  // the same for all.
  auto all = c->QueryColumn("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(all.ok()) << all.status().message();
  EXPECT_EQ(*all, (std::vector<std::string>{"a", "b"}));  // NULL skipped
}

TEST_P(ConnectionTest, RunsEveryStatementOfAText) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  Status s = c->Execute(
                  "CREATE TABLE a (x INTEGER); CREATE TABLE b (y INTEGER);\n"
                  "INSERT INTO b (y) VALUES (1)")
                 .status;
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(db.HasTable("a"));
  // The row shows that the text ran to its end, past the line break and through a last statement
  // without a closing ";".
  EXPECT_EQ(db.Column("SELECT y FROM b"), std::vector<std::string>{"1"});
}

TEST_P(ConnectionTest, FailureInALaterStatementIsReported) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  CallOutcome outcome = c->Execute(
      "CREATE TABLE first_one (x INTEGER); INSERT INTO missing_table (x) "
      "VALUES (1); CREATE TABLE third_one (x INTEGER)");
  const Status& s = outcome.status;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
  EXPECT_NE(s.message().find("missing_table"), std::string::npos)
      << s.message();
  EXPECT_EQ(s.message().find('\n'), std::string::npos) << s.message();
  // Nothing after the failure runs. What ran before it stays, except on
  // PostgreSQL, which runs a text of several statements as one implicit
  // transaction.
  EXPECT_EQ(db.HasTable("first_one"), GetParam() != Server::kPostgres);
  EXPECT_FALSE(db.HasTable("third_one"));
  EXPECT_EQ(outcome.failure, FailureKind::kNoSuchTable);
  // Only the CREATE of first_one comes before the failing INSERT, which makes 1; PostgreSQL takes
  // that one back too, which makes 0.
  EXPECT_EQ(outcome.statements_completed,
            GetParam() == Server::kPostgres ? 0u : 1u);
  // The connection stays usable.
  CallOutcome after = c->Execute("CREATE TABLE after_error (x INTEGER)");
  EXPECT_TRUE(after.ok());
  EXPECT_EQ(after.failure, FailureKind::kNone);
}

// The queries say why they failed, as Execute does.
TEST_P(ConnectionTest, QueriesTellWhyTheyFailed) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  const std::string missing = "SELECT x FROM missing_table";
  FailureKind value = FailureKind::kNone, column = FailureKind::kNone,
              rows = FailureKind::kNone;
  EXPECT_FALSE(c->QueryValue(missing, &value).ok());
  EXPECT_FALSE(c->QueryColumn(missing, &column).ok());
  EXPECT_FALSE(c->QueryRows(missing, &rows).ok());
  EXPECT_EQ(value, FailureKind::kNoSuchTable);
  EXPECT_EQ(column, FailureKind::kNoSuchTable);
  EXPECT_EQ(rows, FailureKind::kNoSuchTable);
  // `value` still holds kNoSuchTable from the failure above, so this shows that a success resets
  // it.
  EXPECT_TRUE(c->QueryValue("SELECT 1", &value).ok());
  EXPECT_EQ(value, FailureKind::kNone);
}

// A wait inside the server that runs out (here for a row lock; on a Galera
// node also for the node to catch up before a read) is told apart.
TEST(MariaDbConnectionTest, AWaitThatRunsOutIsTold) {
  QF_SCRATCH_DATABASE(db, Server::kMariaDb);
  auto holder = MustConnect(db);
  auto waiter = MustConnect(db);
  ASSERT_TRUE(holder && waiter);
  // The text ends inside its own transaction, so the lock on row 1 outlives the call and is still
  // held when the waiter asks for it. InnoDB is named because the test needs row locks.
  ASSERT_TRUE(holder
                  ->Execute("CREATE TABLE t (x INT PRIMARY KEY) ENGINE=InnoDB; "
                            "INSERT INTO t VALUES (1); BEGIN; SELECT x FROM t "
                            "WHERE x = 1 FOR UPDATE")
                  .ok());
  // Keeps the test short, as the server's default wait is 50 seconds. Being a session setting, it
  // leaves the holder alone.
  ASSERT_TRUE(waiter->Execute("SET SESSION innodb_lock_wait_timeout = 1").ok());
  FailureKind why = FailureKind::kNone;
  Result<std::vector<std::vector<std::string>>> rows =
      waiter->QueryRows("SELECT x FROM t WHERE x = 1 FOR UPDATE", &why);
  EXPECT_FALSE(rows.ok());
  EXPECT_EQ(why, FailureKind::kWaitTimeout) << rows.status().message();
  EXPECT_TRUE(holder->Execute("ROLLBACK").ok());
}

// Statements that refuse to run inside a transaction block are told apart,
// so the caller can name the way out.
class TransactionalConnectionTest : public ConnectionTest {};

// MariaDB is left out: it commits schema changes at once, so GuardCommit is not available there.
INSTANTIATE_TEST_SUITE_P(TransactionalDdl, TransactionalConnectionTest,
                         ::testing::Values(Server::kSqlite, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(TransactionalConnectionTest,
       StatementRefusingATransactionBlockIsRecognised) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->Execute("CREATE TABLE t (x INTEGER)").ok());
  ASSERT_TRUE(c->Execute("BEGIN").ok());
  CallOutcome outcome = c->Execute(GetParam() == Server::kPostgres
                                       ? "CREATE INDEX CONCURRENTLY i ON t (x)"
                                       : "VACUUM");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure, FailureKind::kRefusesTransaction)
      << outcome.status.message();
  // The refused statement has not ended the transaction: with none open, SQLite would fail this
  // ROLLBACK.
  ASSERT_TRUE(c->Execute("ROLLBACK").ok());
}

// A guarded transaction cannot be committed, by whatever COMMIT; allowed
// again, it commits.
TEST_P(TransactionalConnectionTest, GuardedTransactionNeverCommits) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->InTransaction());
  ASSERT_TRUE(c->Execute("BEGIN").ok());
  EXPECT_TRUE(c->InTransaction());
  ASSERT_TRUE(c->GuardCommit(true).ok());
  ASSERT_TRUE(c->Execute("CREATE TABLE kept (x INTEGER)").ok());
  EXPECT_FALSE(c->Execute("COMMIT").ok());
  // The refused COMMIT has to end the transaction as well. Were it still open, the next BEGIN
  // would fail on SQLite.
  EXPECT_FALSE(c->InTransaction());
  EXPECT_FALSE(db.HasTable("kept"));

  ASSERT_TRUE(c->Execute("BEGIN").ok());
  ASSERT_TRUE(c->GuardCommit(true).ok());
  // The same name can be created again only because the first transaction was rolled back.
  ASSERT_TRUE(c->Execute("CREATE TABLE kept (x INTEGER)").ok());
  ASSERT_TRUE(c->GuardCommit(false).ok());
  EXPECT_TRUE(c->Execute("COMMIT").ok());
  EXPECT_TRUE(db.HasTable("kept"));
  EXPECT_FALSE(db.HasTable("quillfen_commit_guard"));
}

// By default SQLite may read a double-quoted name that matches no column as a text literal. The
// index below would then be built over the constant 'name' and succeed, although `users` has only
// the column `email`.
TEST(SqliteConnectionTest, DoubleQuotedNamesNeverBecomeText) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("dqs.db");
  auto c = OpenSqlite(p);
  ASSERT_TRUE(c.ok()) << c.status().message();
  ASSERT_TRUE((*c)->Execute("CREATE TABLE \"users\" (\"email\" TEXT)").ok());
  // The statement an add_index migration of a missing column generates.
  Status index =
      (*c)->Execute(
              "CREATE INDEX idx_email_name ON \"users\"( \"email\" ,\"name\" )")
          .status;
  ASSERT_FALSE(index.ok()) << "indexed the text 'name'";
  EXPECT_NE(index.message().find("name"), std::string::npos) << index.message();
  EXPECT_FALSE((*c)->QueryValue("SELECT \"nick\" FROM \"users\"").ok());
}

TEST(SqliteConnectionTest, BusyWhileAnotherConnectionHoldsTheWriteLock) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("busy.db");
  auto holder = OpenSqlite(p);
  auto other = OpenSqlite(p);
  ASSERT_TRUE(holder.ok() && other.ok());
  // IMMEDIATE takes the write lock at once; a plain BEGIN would take none before the first
  // statement that needs it.
  ASSERT_TRUE((*holder)->Execute("BEGIN IMMEDIATE").ok());
  // Makes SQLite give up at once. Both connections live on this thread, so the holder could not
  // let go during a wait.
  ASSERT_TRUE((*other)->Execute("PRAGMA busy_timeout = 0").ok());
  CallOutcome busy = (*other)->Execute("BEGIN IMMEDIATE");
  EXPECT_FALSE(busy.ok());
  EXPECT_EQ(busy.failure, FailureKind::kBusy);
  ASSERT_TRUE((*holder)->Execute("COMMIT").ok());
  EXPECT_TRUE((*other)->Execute("BEGIN IMMEDIATE").ok());
}

// BEGIN, COMMIT and ROLLBACK are prepared once and used again: they must
// go on working as the schema changes under them, and their failures must
// read as any other statement's.
TEST(SqliteConnectionTest, TransactionStatementsRunAgainAcrossSchemaChanges) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("kept.db");
  auto c = OpenSqlite(p);
  ASSERT_TRUE(c.ok()) << c.status().message();
  Connection& db = **c;

  // No transaction has been begun, so SQLite itself refuses the COMMIT and no statement counts as
  // completed.
  CallOutcome stray = db.Execute("COMMIT");
  ASSERT_FALSE(stray.ok());
  EXPECT_NE(stray.status.message().find("no transaction is active"),
            std::string::npos)
      << stray.status.message();
  EXPECT_EQ(stray.statements_completed, 0);

  // Each round changes the schema between one use of BEGIN and COMMIT and the next: in the third,
  // both run again after t0 and t1 have been added since their first use.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(db.Execute("BEGIN IMMEDIATE").ok());
    ASSERT_TRUE(
        db.Execute("CREATE TABLE t" + std::to_string(i) + " (x INTEGER)").ok());
    CallOutcome commit = db.Execute("COMMIT");
    ASSERT_TRUE(commit.ok());
    EXPECT_EQ(commit.statements_completed, 1);
  }
  ASSERT_TRUE(db.Execute("BEGIN").ok());
  ASSERT_TRUE(db.Execute("DROP TABLE t0").ok());
  ASSERT_TRUE(db.Execute("ROLLBACK").ok());
  auto tables = db.QueryColumn(
      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  ASSERT_TRUE(tables.ok()) << tables.status().message();
  // t0 is listed because the ROLLBACK undid its DROP.
  EXPECT_EQ(*tables, (std::vector<std::string>{"t0", "t1", "t2"}));
}

TEST(SqliteConnectionTest, ReadOnlyNeverCreatesOrWrites) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("ro.db");
  p.read_only = true;
  auto missing = OpenSqlite(p);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().message(), p.database + ": no such database file");
  EXPECT_FALSE(std::filesystem::exists(p.database));

  p.read_only = false;
  // The writing connection is a temporary that closes at the end of this statement, before the
  // reader opens the file.
  ASSERT_TRUE((*OpenSqlite(p))->Execute("CREATE TABLE t (x INTEGER)").ok());
  p.read_only = true;
  auto reader = OpenSqlite(p);
  ASSERT_TRUE(reader.ok()) << reader.status().message();
  // Reading works, so the INSERT below fails because the connection may not write and not because
  // the table is missing.
  EXPECT_TRUE((*reader)->QueryColumn("SELECT x FROM t").ok());
  EXPECT_FALSE((*reader)->Execute("INSERT INTO t (x) VALUES (1)").ok());
}

// The journal a writing connection keeps: PERSIST over a file in DELETE
// mode, set back before it closes (a transaction left open included), so
// the file and its directory look as DELETE mode leaves them; WAL kept, or
// asked for, with every commit synced.
TEST(SqliteConnectionTest, JournalModesWhileOpenAndAfterClosing) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("j.db");
  auto mode = [](Connection& c, const std::string& pragma) {
    auto v = c.QueryValue("PRAGMA " + pragma);
    return v.ok() && v->has_value() ? **v : "?";
  };
  // Joins the suffixes of the journal files that now exist beside the database; the result is
  // empty when there are none.
  auto left = [&p] {
    std::string names;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      if (std::filesystem::exists(p.database + suffix)) names += suffix;
    }
    return names;
  };
  {
    auto c = OpenSqlite(p);
    ASSERT_TRUE(c.ok()) << c.status().message();
    EXPECT_EQ(mode(**c, "journal_mode"), "persist");
    ASSERT_TRUE((*c)->Execute("CREATE TABLE t (x INTEGER)").ok());
    EXPECT_EQ(left(), "-journal");  // kept between commits
    // This transaction is still open when the block ends, so closing has to roll it back before
    // the journal can go.
    ASSERT_TRUE((*c)->Execute("BEGIN IMMEDIATE").ok());
    ASSERT_TRUE((*c)->Execute("CREATE TABLE lost (x INTEGER)").ok());
  }
  EXPECT_EQ(left(), "");
  {
    auto c = OpenSqlite(p);
    ASSERT_TRUE(c.ok()) << c.status().message();
    // The one entry is `t`; `lost` went with the transaction that was open at closing.
    EXPECT_EQ((*c)->QueryColumn("SELECT name FROM sqlite_master")->size(), 1u);
    p.sqlite_journal = SqliteJournal::kWal;
    // Switching to WAL needs the file to itself for a moment. That works here because `c` is open
    // but idle and holds no lock.
    auto wal = OpenSqlite(p);  // a second connection of the file may switch
    ASSERT_TRUE(wal.ok()) << wal.status().message();
    EXPECT_EQ(mode(**wal, "journal_mode"), "wal");
    EXPECT_EQ(mode(**wal, "synchronous"), "2");  // FULL
  }
  // SQLite removes the -wal and -shm files when the last connection closes, while the database
  // file stays marked as WAL.
  EXPECT_EQ(left(), "");
  p.sqlite_journal = SqliteJournal::kAuto;
  {
    auto c = OpenSqlite(p);
    ASSERT_TRUE(c.ok()) << c.status().message();
    // The mode is stored in the file, so kAuto finds WAL and keeps it instead of going to PERSIST
    // as in the first block.
    EXPECT_EQ(mode(**c, "journal_mode"), "wal");
    EXPECT_EQ(mode(**c, "synchronous"), "2");
    EXPECT_TRUE((*c)->Execute("INSERT INTO t (x) VALUES (1)").ok());
  }
  EXPECT_EQ(left(), "");
  p.read_only = true;
  auto reader = OpenSqlite(p);
  ASSERT_TRUE(reader.ok()) << reader.status().message();
  EXPECT_EQ(mode(**reader, "journal_mode"), "wal");

  ConnectParams memory;
  memory.database = ":memory:";
  memory.sqlite_journal = SqliteJournal::kWal;
  // A database in memory cannot use WAL. As kWal is a demand and not a preference, the open fails.
  // The message starts with the path and ": ", hence the two colons after ":memory".
  auto refused = OpenSqlite(memory);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().kind(), ErrorKind::kDatabase);
  EXPECT_EQ(refused.status().message(),
            ":memory:: could not be put in WAL journal mode (it is in memory "
            "journal mode)");
}

TEST_P(ConnectionTest, QueryErrorsCarryTheServersMessage) {
  QF_SCRATCH_DATABASE(db, GetParam());
  auto c = MustConnect(db);
  ASSERT_NE(c, nullptr);
  // Called without `failure`, so the Status alone has to say what went wrong.
  auto v = c->QueryValue("SELECT max(version) FROM no_such_history");
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.status().kind(), ErrorKind::kDatabase);
  EXPECT_NE(v.status().message().find("no_such_history"), std::string::npos)
      << v.status().message();
  auto col = c->QueryColumn("SELECT version FROM no_such_history");
  ASSERT_FALSE(col.ok());
  EXPECT_NE(col.status().message().find("no_such_history"), std::string::npos);
}

// Roles belong to the whole server and not to one scratch database, so a fixed name could clash
// with another run. Gives a number from 0 to 999999.
std::string RandomSuffix() {
  std::random_device rd;
  return std::to_string(rd() % 1000000);
}

// A login role on a server with a password full of characters that break
// connection strings; dropped again at the end.
class TemporaryLogin {
 public:
  // A constructor cannot return a failure, so it is kept in status_, which the test checks before
  // using the login. `db` is held by reference and must outlive this object.
  TemporaryLogin(const ScratchDatabase& db, std::string password)
      : db_(db),
        name_("qf_login_" + RandomSuffix()),
        password_(std::move(password)) {
    auto admin = db.Connect();
    if (!admin.ok()) {
      status_ = admin.status();
      return;
    }
    admin_ = std::move(*admin);
    std::string pw;  // literal body: quotes doubled, MariaDB backslashes too
    for (char ch : password_) {
      if (ch == '\'') pw += '\'';
      if (ch == '\\' && server() == Server::kMariaDb) pw += '\\';
      pw += ch;
    }
    if (server() == Server::kMariaDb) {
      status_ = admin_
                    ->Execute("CREATE USER '" + name_ +
                              "'@'%' IDENTIFIED BY '" + pw + "'")
                    .status;
      // A new MariaDB user has no rights on the scratch database, and naming that database when
      // connecting would be refused without this grant.
      if (status_.ok()) {
        status_ = admin_
                      ->Execute("GRANT ALL ON `" + db.settings().database +
                                "`.* TO '" + name_ + "'@'%'")
                      .status;
      }
    } else {
      status_ =
          admin_
              ->Execute("CREATE ROLE " + name_ + " LOGIN PASSWORD '" + pw + "'")
              .status;
    }
  }
  // admin_ is null when the first connection failed, and then there is nothing to drop. IF EXISTS
  // covers a CREATE that failed.
  ~TemporaryLogin() {
    if (admin_ == nullptr) return;
    admin_->Execute(server() == Server::kMariaDb
                        ? "DROP USER IF EXISTS '" + name_ + "'@'%'"
                        : "DROP ROLE IF EXISTS " + name_);
  }
  const Status& status() const { return status_; }
  // The scratch database's settings with this role's name. The password is a parameter so that a
  // wrong one can be tried too.
  ServerSettings Settings(const std::string& password) const {
    ServerSettings s = db_.settings();
    s.user = name_;
    s.password = password;
    return s;
  }

 private:
  Server server() const { return db_.settings().server; }
  const ScratchDatabase& db_;
  std::string name_;
  std::string password_;
  std::unique_ptr<Connection> admin_;
  Status status_;
};

TEST(ServerLoginTest, PasswordsWithSpecialCharactersConnectAndNeverShow) {
  for (Server server : {Server::kMariaDb, Server::kPostgres}) {
    SCOPED_TRACE(testing::ServerName(server));
    QF_SCRATCH_DATABASE(db, server);
    // Holds characters with a meaning in URLs (@ / : ? # %), in key=value strings (blank, =,
    // quote, backslash) and in SQL literals. The "\\n" is a backslash and the letter n, not a line
    // break.
    const std::string password = "p@ss/w:rd ?x='y' \"z\" \\n#%";
    TemporaryLogin login(db, password);
    ASSERT_TRUE(login.status().ok()) << login.status().message();

    auto ok = testing::ConnectTo(login.Settings(password));
    ASSERT_TRUE(ok.ok()) << ok.status().message();
    auto one = (*ok)->QueryValue("SELECT 1");
    ASSERT_TRUE(one.ok()) << one.status().message();
    EXPECT_EQ(one->value_or(""), "1");
    // `ok->` reaches the unique_ptr inside the Result, so this closes the session before the next
    // login is tried.
    ok->reset();

    const std::string wrong = "wr@ng/pa:ss word";
    auto bad = testing::ConnectTo(login.Settings(wrong));
    ASSERT_FALSE(bad.ok()) << "the server accepted a wrong password";
    // A refused login must not read as kUnreachable, which tells callers that trying again may
    // help.
    EXPECT_EQ(bad.status().kind(), ErrorKind::kDatabase);
    EXPECT_EQ(bad.status().message().find(wrong), std::string::npos)
        << bad.status().message();
  }
}

TEST(ServerLoginTest, UnreachableServersAndBadPortsFail) {
  for (Server server : {Server::kMariaDb, Server::kPostgres}) {
    SCOPED_TRACE(testing::ServerName(server));
    QF_REQUIRE_SERVER(settings, server);
    // A copy in which just the port is changed, so the port alone accounts for the failures.
    ServerSettings s = settings;
    s.port = "1";  // nothing listens there
    auto refused = testing::ConnectTo(s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.status().kind(), ErrorKind::kUnreachable);
    EXPECT_FALSE(refused.status().message().empty());
    s.port = "not-a-port";
    EXPECT_FALSE(testing::ConnectTo(s).ok());
  }
}

TEST(SqliteOpenTest, CreatesAMissingFileAndRejectsImpossibleOnes) {
  testing::TempDir dir;
  ConnectParams p;
  p.database = dir.File("fresh.db");
  ASSERT_FALSE(std::filesystem::exists(p.database));
  auto c = OpenSqlite(p);
  ASSERT_TRUE(c.ok()) << c.status().message();
  // SQLite may put off creating a file until it is first used, so the file is looked for after a
  // write.
  EXPECT_TRUE((*c)->Execute("CREATE TABLE t (x INTEGER)").ok());
  EXPECT_TRUE(std::filesystem::exists(p.database));

  p.database = dir.File("no/such/dir/x.db");
  // SQLite creates a missing file but not the directories above it.
  auto missing_dir = OpenSqlite(p);
  ASSERT_FALSE(missing_dir.ok());
  EXPECT_NE(missing_dir.status().message().find(p.database), std::string::npos);
  p.database = "";
  EXPECT_FALSE(OpenSqlite(p).ok());
}

TEST(ClientErrorTest, OneLineAndPasswordMasked) {
  // In the first case the text splits into two lines and an empty rest: the tab is trimmed, the
  // rest dropped and the two lines joined with one blank. "sEcret9" has seven characters and is
  // masked, while "abc" has three, below the four from which ClientError masks. The last case has
  // nothing left after trimming and gets the fallback text.
  struct Case {
    const char* name;
    const char* message;
    const char* password;
    const char* want;
  } cases[] = {
      {"multi-line", "connection failed:\n\tIs the server running?\n", "",
       "connection failed: Is the server running?"},
      {"masked", "login sEcret9 refused", "sEcret9", "login **** refused"},
      {"short password kept", "connection to abc failed", "abc",
       "connection to abc failed"},
      {"empty", "  \n", "", "unknown database client error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = ClientError(c.message, c.password);
    EXPECT_EQ(s.message(), c.want);
    EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
  }
}

TEST(ClientLibraryTest, AnUnloadableLibraryIsAClearError) {
  struct Case {
    std::string name;
    Status status;
    std::string prefix;
  };
  // The first two cases fail in dlopen. The third library opens, so its failure comes from the
  // lookup of PQclear, the first name in the PostgreSQL table.
  const Case cases[] = {
      {"postgres", LoadPq("libquillfen-absent.so.5").status(),
       "cannot load the PostgreSQL client library libquillfen-absent.so.5: "},
      {"mariadb", LoadMariaDb("libquillfen-absent.so.3").status(),
       "cannot load the MariaDB client library libquillfen-absent.so.3: "},
      // Loadable, but not the library: the functions are missing.
      {"wrong library", LoadPq("libsqlite3.so.0").status(),
       "cannot load the PostgreSQL client library libsqlite3.so.0: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status.kind(), ErrorKind::kDatabase);
    // Just the prefix is compared, because the rest is the loader's wording and differs between
    // systems.
    EXPECT_EQ(c.status.message().substr(0, c.prefix.size()), c.prefix);
    // The loader's own reason follows.
    EXPECT_GT(c.status.message().size(), c.prefix.size());
  }
  // From here on the real client libraries have to be installed for the test to pass.
  Result<const PqApi*> pq = Pq();
  ASSERT_TRUE(pq.ok()) << pq.status().message();
  EXPECT_EQ(Pq().value(), *pq);  // loaded once
  EXPECT_TRUE(MariaDb().ok()) << MariaDb().status().message();
}

// A server that offers no TLS and, once the client has answered its
// greeting, asks for the password in clear text. A mode that requires TLS
// gives up at the greeting, before any login, and names the mode; the
// others log in (which shows that the stand-in is believed) and, asked to,
// hand the password over. Also with a CA file (the library then checks the
// chain but not the host name) and with an old server's greeting, which
// lists no login methods.
TEST(MariaDbTlsTest, ModesThatRequireTlsNeverLogInWithoutIt) {
  testing::TempDir dir;
  dir.Write("ca.pem", "never read: no TLS is set up");
  const std::string ca = dir.File("ca.pem");
  const std::string password = "stand-in-s3cret";
  struct Case {
    std::string mode;
    std::string ca;
    bool strict;
  };
  const std::vector<Case> cases = {
      {"", "", false},         {"disable", "", false},
      {"prefer", ca, false},   {"require", "", true},
      {"require", ca, true},   {"verify-ca", "", true},
      {"verify-ca", ca, true}, {"verify-full", ca, true},
  };
  for (bool login_methods : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mode + (c.ca.empty() ? "" : " with a CA file") +
                   (login_methods ? "" : ", an old server's greeting"));
      testing::ClearTextServer fake(password, login_methods);
      ASSERT_TRUE(fake.status().ok()) << fake.status().message();
      ConnectParams p;
      p.host = "127.0.0.1";
      p.port = std::to_string(fake.port());
      p.user = "app";
      // A pointer into `password`, which outlives the call.
      p.password = password.c_str();
      p.database = "shop";
      p.ssl_mode = c.mode;
      p.ssl_root_cert = c.ca;
      p.connect_timeout = 5;
      Result<std::unique_ptr<Connection>> db = OpenMariaDb(p);
      ASSERT_FALSE(db.ok());
      const std::string& said = db.status().message();
      const testing::ClearTextServer::Seen seen = fake.seen();
      // Exactly one attempt: no mode connects a second time with other TLS settings.
      EXPECT_EQ(seen.connections, 1);
      EXPECT_EQ(said.find(password), std::string::npos) << said;
      if (c.strict) {
        EXPECT_EQ(db.status().kind(), ErrorKind::kTls) << said;
        // For example "(-sslMode=verify-ca)", so the user sees which setting stopped the
        // connection.
        EXPECT_NE(said.find("(-sslMode=" + c.mode + ")"), std::string::npos)
            << said;
        EXPECT_NE(said.find("nothing was sent to it"), std::string::npos)
            << said;
        EXPECT_EQ(seen.logins, 0);
        EXPECT_FALSE(seen.password_arrived);
      } else {
        // "prefer" belongs here: it goes on without TLS when the server offers none.
        EXPECT_EQ(seen.logins, 1);
        EXPECT_TRUE(seen.password_arrived);
        EXPECT_NE(said.find("Access denied"), std::string::npos) << said;
      }
    }
  }
}

}  // namespace
}  // namespace quillfen
