// The built binary against the replicated servers scripts/db_clusters.sh
// starts: runs on different nodes of a three-node Galera cluster take turns
// through the lock row (also when a holder dies), a node reads what another
// just wrote; a PostgreSQL hot standby refuses every writing action before
// it runs anything, serves status, and is passed over in a host list.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"
#include "testing/cluster_settings.h"

namespace quillfen::e2e {
namespace {

using ::quillfen::testing::ConnectTo;
using ::quillfen::testing::ServerSettings;
using Clock = std::chrono::steady_clock;
using Argv = std::vector<std::string>;

bool ContainsIgnoringCase(std::string text, std::string piece) {
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return std::tolower(c); });
  };
  lower(text);
  lower(piece);
  return text.find(piece) != std::string::npos;
}

// The flags that point a run at `s`, the password read from standard input.
Argv Target(const ServerSettings& s) {
  return {"-dbType=" + s.db_type,
          "-h",
          s.host,
          "-port=" + s.port,
          "-u",
          s.user,
          "-d",
          s.database,
          "-p"};
}

// The settings of `db` with the port of another server of its cluster.
ServerSettings At(const ServerSettings& db, const std::string& port) {
  ServerSettings s = db;
  s.port = port;
  return s;
}

class ClusterE2eTest : public ::testing::Test {
 protected:
  // A migration file whose up and down are stored SQL.
  void Add(int version, const std::string& up, const std::string& down) {
    const std::string id = std::to_string(version);
    dir_.Write(id + ".json.qlfen", MigrationJson(id, up, down));
  }
  RunOutput Run(const ServerSettings& s, const Argv& action) {
    return Run(Target(s), s.password, action);
  }
  RunOutput Run(Argv args, const std::string& password, const Argv& action) {
    args.insert(args.end(), action.begin(), action.end());
    RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = password + "\n";
    return RunQuillfen(args, options);
  }
  std::unique_ptr<BackgroundRun> Start(const ServerSettings& s,
                                       const Argv& action) {
    Argv args = Target(s);
    args.insert(args.end(), action.begin(), action.end());
    return std::make_unique<BackgroundRun>(args, dir_.path(),
                                           s.password + "\n");
  }

  TempDir dir_;
};

// ------------------------------------------------------------------ Galera

class GaleraClusterE2eTest : public ClusterE2eTest {
 protected:
  // Makes db_ on node 1 (a fresh one, dropping the last) and waits until
  // nodes 2 and 3 have it too: they apply the CREATE DATABASE a moment
  // after node 1 has returned from it.
  void SetUpDatabase(const ::quillfen::testing::GaleraSettings& galera) {
    ports_ = galera.ports;
    check_.reset();
    db_.reset();
    db_ = std::make_unique<ScratchDatabase>(galera.Node(0));
    ASSERT_TRUE(db_->status().ok()) << db_->status().message();
    for (size_t n = 1; n < ports_.size(); ++n)
      ASSERT_TRUE(Reachable(Node(n))) << "node " << n + 1 << " lacks it";
    check_ = SyncedConnection(Node(0));
    ASSERT_NE(check_, nullptr);
  }
  // Node n (0, 1 or 2) with db_.
  ServerSettings Node(size_t n) const {
    return At(db_->settings(), ports_.at(n));
  }
  static bool Reachable(const ServerSettings& s) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      if (ConnectTo(s).ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // A connection to `s` whose reads wait until the node has applied all
  // the cluster committed before them, so counts see every node's writes.
  static std::unique_ptr<Connection> SyncedConnection(const ServerSettings& s) {
    Result<std::unique_ptr<Connection>> c = ConnectTo(s);
    if (!c.ok()) {
      ADD_FAILURE() << "node " << s.port << ": " << c.status().message();
      return nullptr;
    }
    Status set = (*c)->Execute("SET SESSION wsrep_sync_wait = 1").status;
    EXPECT_TRUE(set.ok()) << set.message();
    return std::move(*c);
  }
  // The first value of `sql` on node 1, read after the cluster's writes.
  std::string Value(const std::string& sql) {
    Result<std::optional<std::string>> v = check_->QueryValue(sql);
    if (!v.ok()) {
      ADD_FAILURE() << sql << ": " << v.status().message();
      return "";
    }
    return v->value_or("NULL");
  }
  void MakeItemsAndHistory() {
    Status made = check_
                      ->Execute(
                          "CREATE TABLE items (id INT AUTO_INCREMENT PRIMARY "
                          "KEY, n INT NOT NULL)")
                      .status;
    ASSERT_TRUE(made.ok()) << made.message();
    RunOutput created = Run(Node(0), {"create"});
    ASSERT_EQ(created.exit_code, 0) << created.out << created.err;
  }
  void AddInsert(int version) {
    const std::string n = std::to_string(version);
    Add(version, "INSERT INTO items (n) VALUES (" + n + ")",
        "DELETE FROM items WHERE n = " + n);
  }
  // Files 1001 (an insert), 1002 (sleeps for 3 seconds), 1003 (an insert).
  void AddSleeperBetweenInserts() {
    AddInsert(1001);
    Add(1002, "DO SLEEP(3)", "DO 0");
    AddInsert(1003);
  }
  // True once a session on node 1 runs the sleeping migration in db_
  // (within 30 seconds).
  bool WaitForSleeper() {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      if (Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                "DB = DATABASE() AND ID <> CONNECTION_ID() AND INFO LIKE "
                "'%SLEEP(3)%'") != "0") {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Starts an up on node 1 with `flags` and kills it (-9) in the middle of
  // 1002, holding the run lock. The server carries out the text of 1002 it
  // was sent, its history row included, to the end: returns once it has.
  void KillHolderInSleep(const Argv& flags) {
    Argv action = flags;
    action.push_back("up");
    std::unique_ptr<BackgroundRun> holder = Start(Node(0), action);
    const bool sleeping = WaitForSleeper();
    holder->Kill();
    RunOutput killed = holder->Wait();
    ASSERT_TRUE(sleeping) << killed.out << killed.err;
    ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.out << killed.err;
    ASSERT_TRUE(WaitForSleeperGone());
    ExpectRecordedOnce("2");
  }
  // True once no session on node 1 runs the sleeping migration (within 30
  // seconds).
  bool WaitForSleeperGone() {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      if (Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                "DB = DATABASE() AND ID <> CONNECTION_ID() AND INFO LIKE "
                "'%SLEEP(3)%'") == "0") {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // `count` versions in the history, none of them twice.
  void ExpectRecordedOnce(const std::string& count) {
    EXPECT_EQ(Value("SELECT COUNT(*) FROM schema_migrations"), count);
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT version) FROM schema_migrations"),
              count);
  }

  // Whether the node `node` reaches is in the primary component, synced.
  static bool Ready(Connection& node) {
    Result<std::vector<std::vector<std::string>>> rows =
        node.QueryRows("SHOW STATUS LIKE 'wsrep_ready'");
    return rows.ok() && !rows->empty() && rows->front().size() == 2 &&
           rows->front()[1] == "ON";
  }
  static bool Within60s(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static Status Isolate(Connection& node, bool on) {
    return node
        .Execute(std::string("SET GLOBAL wsrep_provider_options = "
                             "'gmcast.isolate=") +
                 (on ? "1'" : "0'"))
        .status;
  }
  // Cuts the node `node` reaches off from the other two, until it has lost
  // quorum.
  static void CutOff(Connection& node) {
    Status cut = Isolate(node, true);
    ASSERT_TRUE(cut.ok()) << cut.message();
    ASSERT_TRUE(Within60s([&] { return !Ready(node); }))
        << "the node kept quorum";
  }
  // Lets a node cut off join again when it goes, whatever the test found.
  struct Rejoin {
    Connection& node;
    ~Rejoin() {
      Status s = Isolate(node, false);
      EXPECT_TRUE(s.ok()) << s.message();
      EXPECT_TRUE(Within60s([this] { return Ready(node); }))
          << "the node did not join again";
    }
  };

  std::vector<std::string> ports_;
  std::unique_ptr<ScratchDatabase> db_;
  std::unique_ptr<Connection> check_;  // to node 1, synced
};

// Three runs started together on the three nodes, the lock mode left to
// choose itself: the nodes do not share an advisory lock, so only the lock
// row keeps the inserts from running twice.
TEST_F(GaleraClusterE2eTest, RunsOnThreeNodesAtOnceApplyEachMigrationOnce) {
  QF_REQUIRE_GALERA(galera);
  for (int v = 1001; v <= 1100; ++v) AddInsert(v);
  for (int trial = 1; trial <= 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
    ASSERT_NO_FATAL_FAILURE(MakeItemsAndHistory());
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (size_t n = 0; n < 3; ++n)
      runs.push_back(Start(Node(n), {"-lockTimeout=120", "up"}));
    std::string outs;
    for (auto& run : runs) {
      RunOutput r = run->Wait();
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      outs += r.out;
    }
    EXPECT_EQ(Count(outs, "Executing ID :  "), 100u);
    ExpectRecordedOnce("100");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "100");
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT n) FROM items"), "100");
    if (HasFailure()) break;  // one failed trial's outputs are enough to read
  }
}

// A holder killed with -9 cannot release its row; a run on another node
// waits, saying who holds it and how to remove it, and takes the row over
// once its lease (6 seconds here, of which the sleep takes 3) has run out.
// A change the server would make by copying the table is refused with
// -noTableCopy after a probe on an empty copy, so no node runs the ALTER,
// whose total order isolation would stall every node for the copy.
TEST_F(GaleraClusterE2eTest, NoTableCopyRefusesACopyBeforeAnyNodeRunsIt) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  ASSERT_TRUE(
      check_->Execute("CREATE TABLE t (id INT PRIMARY KEY, c INT)").ok());
  ASSERT_TRUE(check_->Execute("INSERT INTO t VALUES (1, 1), (2, 2)").ok());
  const std::string created =
      "SELECT CONCAT(create_time, ' ', (SELECT data_type FROM "
      "information_schema.columns WHERE table_schema = DATABASE() AND "
      "table_name = 't' AND column_name = 'c')) FROM information_schema.tables "
      "WHERE table_schema = DATABASE() AND table_name = 't'";
  std::vector<std::string> before;
  std::vector<std::unique_ptr<Connection>> nodes;
  for (size_t n = 0; n < 3; ++n) {
    nodes.push_back(SyncedConnection(Node(n)));
    ASSERT_NE(nodes.back(), nullptr);
    Result<std::optional<std::string>> v = nodes.back()->QueryValue(created);
    ASSERT_TRUE(v.ok()) << v.status().message();
    before.push_back(v->value_or(""));
  }
  // A copy would show as a table made later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  dir_.Write("1.json.qlfen",
             "{\"id\": \"1\", \"up\": {\"changeColumn\": [{\"tableName\": "
             "\"t\", \"columns\": [{\"fieldname\": \"c\", \"datatype\": "
             "\"varchar(10)\"}]}]}, \"down\": {\"changeColumn\": "
             "[{\"tableName\": \"t\", \"columns\": [{\"fieldname\": \"c\", "
             "\"datatype\": \"int\"}]}]}}");
  RunOutput out = Run(Node(1), {"-noTableCopy", "-autoCreate", "up"});
  EXPECT_EQ(out.exit_code, 1) << out.out << out.err;
  EXPECT_NE(out.err.find("-noTableCopy: the server would copy the table t"),
            std::string::npos)
      << out.err;
  for (size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE("node " + std::to_string(n + 1));
    Result<std::optional<std::string>> v = nodes[n]->QueryValue(created);
    ASSERT_TRUE(v.ok()) << v.status().message();
    EXPECT_EQ(v->value_or(""), before[n]);
    EXPECT_NE(before[n].find(" int"), std::string::npos) << before[n];
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM schema_migrations"), "0");
  // The check would see a copy: without the flag every node copies it.
  RunOutput copied = Run(Node(1), {"up"});
  EXPECT_EQ(copied.exit_code, 0) << copied.out << copied.err;
  Result<std::optional<std::string>> after = nodes[2]->QueryValue(created);
  ASSERT_TRUE(after.ok());
  EXPECT_NE(after->value_or(""), before[2]);
}

TEST_F(GaleraClusterE2eTest, KilledHoldersLockIsTakenOverAfterItsLease) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  ASSERT_NO_FATAL_FAILURE(MakeItemsAndHistory());
  AddSleeperBetweenInserts();
  ASSERT_NO_FATAL_FAILURE(KillHolderInSleep({"-lockLease=6"}));

  RunOutput waiter = Run(Node(1), {"-lockTimeout=60", "up"});
  EXPECT_EQ(waiter.exit_code, 0) << waiter.out << waiter.err;
  EXPECT_NE(waiter.out.find("Another run holds"), std::string::npos)
      << waiter.out;
  EXPECT_NE(waiter.out.find("quillfen unlock"), std::string::npos)
      << waiter.out;
  EXPECT_TRUE(ContainsIgnoringCase(waiter.out, "took over the run lock"))
      << waiter.out;
  ExpectRecordedOnce("3");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "2");
}

// SIGTERM to a holder in the middle of its run through node 1: it stops
// before its next migration and removes its row, so that a run through
// node 2 starts at once and applies the rest, each migration once.
TEST_F(GaleraClusterE2eTest, TerminatedHolderFreesTheRowForAnotherNode) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  ASSERT_NO_FATAL_FAILURE(MakeItemsAndHistory());
  AddSleeperBetweenInserts();
  std::unique_ptr<BackgroundRun> holder =
      Start(Node(0), {"-color=never", "up"});
  ASSERT_TRUE(WaitForSleeper());
  holder->Signal(SIGTERM);
  ASSERT_TRUE(holder->EndsWithin(std::chrono::seconds(30)));
  RunOutput stopped = holder->Wait();
  EXPECT_EQ(stopped.exit_code, 143) << stopped.out << stopped.err;
  EXPECT_NE(stopped.err.find("Interrupted by SIGTERM: the run stopped and "
                             "released its run lock.\n  applied:      1001"),
            std::string::npos)
      << stopped.err;
  EXPECT_NE(stopped.err.find("  not applied:  1003\n"), std::string::npos)
      << stopped.err;

  RunOutput next = Run(Node(1), {"-lockTimeout=0", "up"});
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  ExpectRecordedOnce("3");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "2");
}

// A row left by a killed holder, with the default lease of ten minutes,
// keeps other runs out until unlock removes it; then they need not wait.
TEST_F(GaleraClusterE2eTest, UnlockRemovesALeftOverLockAtOnce) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  ASSERT_NO_FATAL_FAILURE(MakeItemsAndHistory());
  AddSleeperBetweenInserts();
  ASSERT_NO_FATAL_FAILURE(KillHolderInSleep({}));

  RunOutput shut_out = Run(Node(1), {"-lockTimeout=1", "up"});
  EXPECT_EQ(shut_out.exit_code, 1) << shut_out.out << shut_out.err;
  EXPECT_NE(shut_out.out.find("quillfen unlock"), std::string::npos)
      << shut_out.out;

  RunOutput removed = Run(Node(1), {"unlock"});
  EXPECT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  EXPECT_NE(removed.out.find("Removed the run lock"), std::string::npos)
      << removed.out;
  RunOutput again = Run(Node(2), {"unlock"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("No run lock"), std::string::npos) << again.out;

  RunOutput next = Run(Node(2), {"-lockTimeout=1", "up"});
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(next.out.find("Another run holds"), std::string::npos) << next.out;
  ExpectRecordedOnce("3");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "2");
}

// A node applies another's writes a little after they commit; the last
// migration here inserts enough rows that node 2 is still applying it when
// the next run connects there, so a plain read of the history would miss
// it. Status must see it, and an up must not apply it again (nor wait for
// the lock of the run that has ended).
TEST_F(GaleraClusterE2eTest, AnotherNodeSeesAnUpRightAfterIt) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  const std::string bulk =
      "INSERT INTO bulk (v) SELECT seq FROM seq_1_to_200000";
  Add(1001, "CREATE TABLE bulk (id INT AUTO_INCREMENT PRIMARY KEY, v INT)",
      "DROP TABLE bulk");
  Add(1002, bulk, "DELETE FROM bulk");
  ASSERT_EQ(Run(Node(0), {"create"}).exit_code, 0);

  RunOutput up = Run(Node(0), {"up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  RunOutput status = Run(Node(1), {"status", "--exit-code"});
  EXPECT_EQ(status.exit_code, 0) << status.out << status.err;
  EXPECT_NE(status.out.find("2 applied, 0 pending."), std::string::npos)
      << status.out;

  Add(1003, bulk, "DELETE FROM bulk");
  up = Run(Node(0), {"up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  RunOutput again = Run(Node(2), {"-lockTimeout=5", "up"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find("Executing ID"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Another run holds"), std::string::npos)
      << again.out;
  ExpectRecordedOnce("3");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM bulk"), "400000");
}

// The session lock is one node's alone: asked for on a Galera node, it is
// refused as wrong usage before anything runs.
TEST_F(GaleraClusterE2eTest, SessionLockModeIsRefused) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  AddInsert(1001);
  MakeItemsAndHistory();
  for (const Argv& action : {Argv{"-lockMode=session", "up"},
                             Argv{"-lockMode=session", "mark", "1001"}}) {
    SCOPED_TRACE(action.back());
    RunOutput r = Run(Node(1), action);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("-lockMode=session does not hold on a Galera node"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Executing ID"), std::string::npos) << r.out;
  }
  ExpectRecordedOnce("0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "0");
}

// A node cut off from the other two loses quorum and refuses every
// statement (1047): each action says so, and nothing about a missing
// history table. The node joins again at the end, whatever the test found.
TEST_F(GaleraClusterE2eTest, NodeWithoutQuorumIsReportedAsNotReady) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  AddInsert(1001);
  MakeItemsAndHistory();
  Result<std::unique_ptr<Connection>> third = ConnectTo(Node(2));
  ASSERT_TRUE(third.ok()) << third.status().message();
  Connection& node = **third;
  Rejoin rejoin{node};
  ASSERT_NO_FATAL_FAILURE(CutOff(node));

  for (const Argv& action : {Argv{"status"}, Argv{"up"}, Argv{"down"},
                             Argv{"-dryRun", "up"}, Argv{"unlock"}}) {
    SCOPED_TRACE(action.back());
    RunOutput r = Run(Node(2), action);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string said = r.out + r.err;
    EXPECT_NE(said.find("the cluster node is not ready: it has lost quorum"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("doesn't exist"), std::string::npos) << said;
    EXPECT_EQ(r.out.find("Executing ID"), std::string::npos) << r.out;
  }
  ExpectRecordedOnce("0");
}

// A run holding the lock row through node 3 when the node loses quorum:
// its next statement fails, and so does the removal of its row, which
// stays with the rest of the cluster; the run says so and names unlock,
// which, through node 1, removes the row.
TEST_F(GaleraClusterE2eTest, QuorumLostMidRunNamesUnlockForTheRowLeft) {
  QF_REQUIRE_GALERA(galera);
  ASSERT_NO_FATAL_FAILURE(SetUpDatabase(galera));
  ASSERT_NO_FATAL_FAILURE(MakeItemsAndHistory());
  AddSleeperBetweenInserts();
  Result<std::unique_ptr<Connection>> third = ConnectTo(Node(2));
  ASSERT_TRUE(third.ok()) << third.status().message();
  Connection& node = **third;
  std::unique_ptr<BackgroundRun> holder =
      Start(Node(2), {"-color=never", "up"});
  ASSERT_TRUE(Within60s([&] {
    Result<std::optional<std::string>> n = node.QueryValue(
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
        "'%SLEEP(3)%' AND ID <> CONNECTION_ID()");
    return n.ok() && n->value_or("0") != "0";
  }));
  {
    Rejoin rejoin{node};
    ASSERT_NO_FATAL_FAILURE(CutOff(node));
    RunOutput failed = holder->Wait();
    EXPECT_EQ(failed.exit_code, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("The run lock row in schema_migrations_lock was "
                              "left behind"),
              std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("run \"quillfen unlock\" to remove it"),
              std::string::npos)
        << failed.err;
  }
  RunOutput removed = Run(Node(0), {"unlock"});
  EXPECT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  EXPECT_NE(removed.out.find("Removed the run lock"), std::string::npos)
      << removed.out;
}

// ------------------------------------------------- PostgreSQL primary/standby

class PostgresClusterE2eTest : public ClusterE2eTest {
 protected:
  // Creates the scratch database on the primary, waits for the standby to
  // have it, and writes migration 1001, which creates t1001.
  void SetUpCluster(
      const ::quillfen::testing::PostgresClusterSettings& cluster) {
    db_ = std::make_unique<ScratchDatabase>(cluster.Primary());
    ASSERT_TRUE(db_->status().ok()) << db_->status().message();
    primary_ = db_->settings();
    standby_ = At(primary_, cluster.standby_port);
    ASSERT_TRUE(StandbyHas("SELECT 1")) << "the standby lacks the database";
    Add(1001, "CREATE TABLE t1001 (a INT)", "DROP TABLE t1001");
  }
  // True once `sql` gives a row on the standby (within 30 seconds).
  bool StandbyHas(const std::string& sql) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      Result<std::unique_ptr<Connection>> c = ConnectToStandby();
      if (c.ok()) {
        Result<std::optional<std::string>> v = (*c)->QueryValue(sql);
        if (v.ok() && v->has_value()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A read-only connection to the standby: one that may write refuses a
  // server that takes no writes.
  Result<std::unique_ptr<Connection>> ConnectToStandby() const {
    return ConnectTo(standby_, /*read_only=*/true);
  }
  Versions RecordedOnPrimary() {
    return db_->Column("SELECT version FROM schema_migrations ORDER BY 1");
  }

  std::unique_ptr<ScratchDatabase> db_;
  ServerSettings primary_, standby_;
};

// Every action that writes, also with the lock kept as a row, is refused on
// the standby as soon as it has connected: nothing runs, nothing is
// recorded, and the message says where to go.
TEST_F(PostgresClusterE2eTest, StandbyRefusesWritesBeforeRunningAnything) {
  QF_REQUIRE_POSTGRES_CLUSTER(cluster);
  ASSERT_NO_FATAL_FAILURE(SetUpCluster(cluster));
  ASSERT_EQ(Run(primary_, {"create"}).exit_code, 0);
  ASSERT_TRUE(StandbyHas(
      "SELECT 1 FROM pg_tables WHERE tablename = 'schema_migrations'"));
  const std::string refused = kEsc + "[97m[" + kEsc + "[31mERROR" + kEsc +
                              "[97m] read-only standby: connect to the primary";
  const std::vector<Argv> writes = {{"up"},
                                    {"-lockMode=table", "up"},
                                    {"-rehearse", "up"},
                                    {"down"},
                                    {"redo"},
                                    {"create"},
                                    {"mark", "1001"},
                                    {"unmark", "1001"},
                                    {"baseline", "1001"},
                                    {"repair"},
                                    {"unlock"}};
  for (const Argv& action : writes) {
    SCOPED_TRACE(::testing::PrintToString(action));
    RunOutput r = Run(standby_, action);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out << r.err;
    for (const char* ran : {"RUNNING", "Executing", "Migrated"})
      EXPECT_EQ(r.out.find(ran), std::string::npos) << r.out;
  }
  EXPECT_EQ(RecordedOnPrimary(), Versions{});
  EXPECT_FALSE(db_->HasTable("t1001"));
}

// Status reads from the standby, which shows an up on the primary once it
// has replayed it.
TEST_F(PostgresClusterE2eTest, StatusOnTheStandbyFollowsThePrimary) {
  QF_REQUIRE_POSTGRES_CLUSTER(cluster);
  ASSERT_NO_FATAL_FAILURE(SetUpCluster(cluster));
  ASSERT_EQ(Run(primary_, {"create"}).exit_code, 0);
  ASSERT_TRUE(StandbyHas(
      "SELECT 1 FROM pg_tables WHERE tablename = 'schema_migrations'"));
  RunOutput before = Run(standby_, {"status", "--exit-code"});
  EXPECT_EQ(before.exit_code, 3) << before.out << before.err;
  EXPECT_NE(before.out.find("0 applied, 1 pending."), std::string::npos)
      << before.out;

  RunOutput up = Run(primary_, {"up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  RunOutput after;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    after = Run(standby_, {"status", "--exit-code"});
    if (after.exit_code != 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  EXPECT_EQ(after.exit_code, 0) << after.out << after.err;
  EXPECT_NE(after.out.find("1 applied, 0 pending."), std::string::npos)
      << after.out;
}

// With the standby named first, the actions that write go on to the
// primary; status may stay with the standby.
TEST_F(PostgresClusterE2eTest, HostListFindsThePrimary) {
  QF_REQUIRE_POSTGRES_CLUSTER(cluster);
  ASSERT_NO_FATAL_FAILURE(SetUpCluster(cluster));
  const Argv both = {
      "-dbType=postgres",
      "-h",
      cluster.host + "," + cluster.host,
      "-port=" + cluster.standby_port + "," + cluster.primary_port,
      "-u",
      primary_.user,
      "-d",
      primary_.database,
      "-p"};
  for (const char* action : {"create", "up"}) {
    SCOPED_TRACE(action);
    RunOutput r = Run(both, primary_.password, {action});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  EXPECT_EQ(RecordedOnPrimary(), Versions{"1001"});
  EXPECT_TRUE(db_->HasTable("t1001"));
  // Right after the up, status through the list reads the primary, not
  // the standby named first, which may not have replayed it yet.
  RunOutput status = Run(both, primary_.password, {"status", "--exit-code"});
  EXPECT_EQ(status.exit_code, 0) << status.out << status.err;
  EXPECT_NE(status.out.find("1 applied, 0 pending."), std::string::npos)
      << status.out;
  EXPECT_EQ(status.out.find("standby"), std::string::npos) << status.out;
}

// A list of standbys alone: status and -dryRun read one and say so, with
// its replay lag; the actions that write refuse as before.
TEST_F(PostgresClusterE2eTest, StandbyOnlyListIsNamedWithItsLag) {
  QF_REQUIRE_POSTGRES_CLUSTER(cluster);
  ASSERT_NO_FATAL_FAILURE(SetUpCluster(cluster));
  const Argv standbys = {"-dbType=postgres",
                         "-h",
                         cluster.host + "," + cluster.host,
                         "-port=" + cluster.standby_port,
                         "-u",
                         primary_.user,
                         "-d",
                         primary_.database,
                         "-p"};
  const std::string note =
      "No server of the host list takes writes: reading the standby at " +
      cluster.host + ":" + cluster.standby_port + ", whose replay lag is ";
  for (const Argv& action : {Argv{"status"}, Argv{"-dryRun", "up"}}) {
    SCOPED_TRACE(action.back());
    RunOutput r = Run(standbys, primary_.password, action);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
  }
  RunOutput up = Run(standbys, primary_.password, {"up"});
  EXPECT_EQ(up.exit_code, 1) << up.out << up.err;
  EXPECT_NE(up.out.find("read-only standby: connect to the primary"),
            std::string::npos)
      << up.out;
}

// Two servers that both take writes in one list (here the cluster's
// primary and the independent test server stand for a split brain): every
// action refuses, writing to neither.
TEST_F(PostgresClusterE2eTest, TwoWritableServersInAListAreRefused) {
  QF_REQUIRE_POSTGRES_CLUSTER(cluster);
  QF_REQUIRE_SERVER(other, Server::kPostgres);
  ASSERT_EQ(other.user, cluster.user);
  const Argv two = {"-dbType=postgres",
                    "-h",
                    cluster.host + "," + other.host,
                    "-port=" + cluster.primary_port + "," + other.port,
                    "-u",
                    cluster.user,
                    "-d",
                    cluster.database,
                    "-p"};
  Add(1001, "CREATE TABLE split_brain (a INT)", "DROP TABLE split_brain");
  for (const Argv& action :
       {Argv{"status"}, Argv{"-autoCreate", "up"}, Argv{"-dryRun", "up"}}) {
    SCOPED_TRACE(action.back());
    RunOutput r = Run(two, cluster.password, action);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Two servers of the host list take writes, " +
                         cluster.host + ":" + cluster.primary_port + " and " +
                         other.host + ":" + other.port),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Executing ID"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace quillfen::e2e
