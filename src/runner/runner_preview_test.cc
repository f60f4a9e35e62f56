// Passes that look before they leap: dry runs on every database, and
// rehearsals and single-transaction passes where schema changes roll back.
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner/runner_test_fixture.h"

namespace quillfen::runner_testing {
namespace {

class RunnerPreviewTest : public RunnerFixture {
 protected:
  // What the database looks like: its tables with their columns (SQLite:
  // the file's bytes as well), and the history.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> seen;
    switch (GetParam()) {
      case Server::kSqlite:
        seen = db_->Column(
            "SELECT name || ':' || sql FROM sqlite_master "
            "ORDER BY name");
        seen.push_back(
            dir_.Read(db_->settings().database.substr(dir_.path().size() + 1)));
        break;
      case Server::kMariaDb:
        seen = db_->Column(
            "SELECT CONCAT(table_name, '.', column_name) FROM "
            "information_schema.columns WHERE table_schema = DATABASE() "
            "ORDER BY 1");
        break;
      case Server::kPostgres:
        seen = db_->Column(
            "SELECT table_name || '.' || column_name FROM "
            "information_schema.columns WHERE table_schema = 'public' ORDER "
            "BY 1");
        break;
    }
    for (const std::string& v : Recorded()) seen.push_back("recorded " + v);
    return seen;
  }
  // The statements that open and close a migration's transaction, as
  // printed lines ("" where there is none).
  std::string Open() const {
    switch (GetParam()) {
      case Server::kSqlite:
        return Stmt("BEGIN IMMEDIATE");
      case Server::kPostgres:
        return Stmt("BEGIN");
      case Server::kMariaDb:
        break;
    }
    return "";
  }
  std::string Close() const {
    return GetParam() == Server::kMariaDb ? "" : Stmt("COMMIT");
  }
  // The history row's statement and its checksum row's, in running order;
  // on MySQL, which has no transaction around the migration, in one of
  // their own.
  std::string History(const std::string& statement, const std::string& id) {
    const bool my = GetParam() == Server::kMariaDb;
    const std::string q = my ? "`" : "\"";
    const std::string rows =
        statement == "INSERT"
            ? ChecksumRow(true, id) +
                  Stmt("INSERT INTO " + q + "schema_migrations" + q + "(" + q +
                       "version" + q + ") VALUES ('" + id + "')")
            : Stmt("DELETE FROM " + q + "schema_migrations" + q + " WHERE " +
                   q + "version" + q + "='" + id + "'") +
                  ChecksumRow(false, id);
    return my ? Stmt("START TRANSACTION") + rows + Stmt("COMMIT") : rows;
  }
  // A dry run's lines for AddSql(id), up or down.
  std::string WouldUp(const std::string& id) {
    return Running(Path(id)) + "Would run ID :  " + id + "\n" + Open() +
           Stmt("CREATE TABLE t" + id + " (a INT)") + History("INSERT", id) +
           Close();
  }
  std::string WouldDown(const std::string& id) {
    return Running(Path(id)) + "Would run ID :  " + id + "\n" + Open() +
           Stmt("DROP TABLE t" + id) + History("DELETE", id) + Close();
  }
  std::string Info(const std::string& text) const {
    return Framed(Label::kInfo, text) + "\n";
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, RunnerPreviewTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(RunnerPreviewTest, DryRunPrintsWhatARunSendsAndChangesNothing) {
  CreateHistory();
  for (const char* id : {"1", "2", "3"}) AddSql(id);
  ActOk({"up", "1"});
  const std::vector<std::string> before = Snapshot();
  const std::string done = Info("Dry run: nothing was changed.");

  shape_.dry_run = true;
  ActOk({"up"});
  EXPECT_EQ(console_.out(), ReadingLine() + WouldUp("2") + WouldUp("3") + done);
  ActOk({"down", "2"});  // only 1 is recorded
  EXPECT_EQ(console_.out(), ReadingLine() + WouldDown("1") + done);
  // A redo's up pass knows what its down pass would have reversed.
  ActOk({"redo"});
  EXPECT_EQ(console_.out(), ReadingLine() + WouldDown("1") + ReadingLine() +
                                WouldUp("1") + WouldUp("2") + WouldUp("3") +
                                done);
  EXPECT_EQ(Snapshot(), before);

  // What the dry run listed is what a real run then runs.
  shape_ = PassShape{};
  ActOk({"up"});
  EXPECT_EQ(console_.out(),
            ReadingLine() + Skipped("1") + AppliedUp("2") + AppliedUp("3"));
}

TEST_P(RunnerPreviewTest, DryRunWithoutAHistoryTableCreatesNone) {
  AddSql("1");
  shape_.dry_run = true;
  if (GetParam() == Server::kSqlite) {
    // A dry run opens the file read-only and never creates it.
    EXPECT_EQ(Act({"up"}).message(),
              db_->settings().database + ": no such database file");
    console_.Clear();
  }
  // The probe opens (and, for SQLite, creates) the database.
  EXPECT_FALSE(db_->HasTable("schema_migrations"));
  ActOk({"up"});
  EXPECT_EQ(console_.out(),
            ReadingLine() +
                Info("The history table schema_migrations does not exist yet, "
                     "so no migration is applied (\"quillfen create\" creates "
                     "it).") +
                WouldUp("1") + Info("Dry run: nothing was changed."));
  EXPECT_FALSE(db_->HasTable("schema_migrations"));
  EXPECT_FALSE(db_->HasTable("t1"));
  // Invalid files fail as a real run's would.
  Write("2", "{\"id\": \"2x\"}");
  EXPECT_EQ(Act({"up"}).kind(), ErrorKind::kFile);
}

TEST_P(RunnerPreviewTest, DryRunOfOneTransactionPrintsItsShape) {
  if (GetParam() == Server::kMariaDb) GTEST_SKIP() << "no DDL transactions";
  CreateHistory();
  AddSql("1");
  shape_ = PassShape{true, true, false};
  ActOk({"up"});
  const bool pg = GetParam() == Server::kPostgres;
  EXPECT_EQ(console_.out(),
            ReadingLine() +
                (pg ? Stmt("SET SESSION CHARACTERISTICS AS TRANSACTION READ "
                           "ONLY") +
                          Stmt("BEGIN READ WRITE")
                    : Stmt("BEGIN IMMEDIATE")) +
                Running(Path("1")) + "Would run ID :  1\n" +
                Stmt("SAVEPOINT quillfen_migration") +
                Stmt("CREATE TABLE t1 (a INT)") + History("INSERT", "1") +
                Stmt("RELEASE SAVEPOINT quillfen_migration") + Stmt("COMMIT") +
                (pg ? Stmt("SET SESSION CHARACTERISTICS AS TRANSACTION READ "
                           "WRITE")
                    : "") +
                Info("Dry run: nothing was changed."));
  EXPECT_EQ(Recorded(), Versions{});
}

// Rehearsals and single transactions need schema changes that roll back.
class OneTransactionTest : public RunnerPreviewTest {};

INSTANTIATE_TEST_SUITE_P(TransactionalDdl, OneTransactionTest,
                         ::testing::Values(Server::kSqlite, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(OneTransactionTest, RehearsalRunsEverythingAndKeepsNothing) {
  CreateHistory();
  for (const char* id : {"1", "2", "3"}) AddSql(id);
  ActOk({"up", "1"});
  const std::vector<std::string> before = Snapshot();
  shape_ = PassShape{false, true, true};
  ActOk({"up"});
  // PostgreSQL's trace follows each migration (its times vary).
  std::string out = console_.out();
  const bool pg = GetParam() == Server::kPostgres;
  EXPECT_EQ(out.find("SUCCESS\x1b[97m] " + Path("2") +
                     " Migrated UP.\x1b[0m\nTrace of 2:\n  1. CREATE TABLE t2 "
                     "(a INT)\n"
                     "     ") != std::string::npos,
            pg)
      << out;
  std::string untraced;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Trace of ") && !line.starts_with("  ")) {
      untraced += line + "\n";
    }
  }
  EXPECT_EQ(untraced,
            ReadingLine() + Skipped("1") + AppliedUp("2") + AppliedUp("3") +
                Info("Rehearsal complete: every migration ran, and all of it "
                     "was rolled back; nothing was changed."));
  EXPECT_EQ(Snapshot(), before);
  ActOk({"redo"});
  EXPECT_EQ(Snapshot(), before);

  // A failing migration fails the rehearsal, which keeps nothing either.
  Migration bad;
  bad.ID = "4";
  bad.Up.Sql = "INSERT INTO nowhere (a) VALUES (1)";
  Write(bad);
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase) << s.message();
  EXPECT_TRUE(s.message().ends_with(
      "\nThe rehearsal was rolled back: nothing of it was kept."))
      << s.message();
  EXPECT_EQ(Snapshot(), before);
}

// Stored SQL that ends the pass's transaction fails the pass, and the pass
// never claims then that nothing was kept: what ran after the end ran
// outside it. The guard keeps a plain COMMIT from making anything
// permanent, but not a transaction the stored SQL begins and commits
// itself (PostgreSQL), nor a statement that cannot be rolled back (SQLite's
// VACUUM); a transaction begun anew is told apart by its id (PostgreSQL) or
// by the migration's savepoint, which it lacks.
TEST_P(OneTransactionTest, StoredSqlThatEndsThePassesTransactionIsReported) {
  CreateHistory();
  AddSql("1");
  const bool pg = GetParam() == Server::kPostgres;
  struct Case {
    const char* sql;
    bool keeps;  // a table "kept" stays although the pass rolls back
  } cases[] = {
      {"CREATE TABLE sneaky (a INT); COMMIT; CREATE TABLE after (a INT)",
       false},
      {"CREATE TABLE sneaky (a INT); ROLLBACK; CREATE TABLE after (a INT)",
       false},
      {pg ? "ROLLBACK; BEGIN READ WRITE; CREATE TABLE kept (a INT); COMMIT"
          : "ROLLBACK; VACUUM",
       pg},
      // Another transaction is open when the migration ends.
      {pg ? "ROLLBACK; BEGIN READ WRITE; CREATE TABLE kept (a INT); COMMIT; "
            "BEGIN"
          : "ROLLBACK; BEGIN",
       pg},
      // ... even one that looks like the pass's (its id tells).
      {pg ? "ROLLBACK; BEGIN READ WRITE; CREATE TABLE kept (a INT); COMMIT; "
            "BEGIN READ WRITE; SAVEPOINT quillfen_migration"
          : "ROLLBACK",
       pg},
      // ... and fails in it.
      {pg ? "ROLLBACK; BEGIN READ WRITE; CREATE TABLE kept (a INT); COMMIT; "
            "BEGIN; SELECT 1/0"
          : "ROLLBACK; BEGIN; SELECT a FROM nowhere",
       pg},
  };
  for (const Case& c : cases) {
    for (bool rehearsal : {true, false}) {
      SCOPED_TRACE(std::string(c.sql) + (rehearsal ? ", rehearsal" : ""));
      Migration m;
      m.ID = "2";
      m.Up.Sql = c.sql;
      Write(m);
      AddSql("3");
      shape_ = PassShape{false, true, rehearsal};
      Status s = Act({"up"});
      EXPECT_NE(s.kind(), ErrorKind::kOk);
      EXPECT_NE(s.message().find("the migration ended the pass's transaction"),
                std::string::npos)
          << s.message();
      EXPECT_TRUE(s.message().ends_with(
          std::string(rehearsal ? "\nThe rehearsal was rolled back"
                                : "\nThe pass was rolled back") +
          ", but changes may have been kept: a migration's stored SQL ended "
          "the pass's transaction, and what ran outside it (a transaction of "
          "its own, a statement that cannot be rolled back) is not undone "
          "with it. Check the database before running again."))
          << s.message();
      EXPECT_EQ(console_.out().find("Migrated UP"),
                console_.out().rfind("Migrated UP"))
          << "only 1 ran before the stop: " << console_.out();
      EXPECT_EQ(db_->HasTable("kept"), c.keeps);
      for (const char* table : {"sneaky", "after", "t1", "t3"}) {
        EXPECT_FALSE(db_->HasTable(table)) << table;
      }
      EXPECT_EQ(Recorded(), Versions{});
      if (c.keeps)
        ASSERT_TRUE((*db_->Connect())->Execute("DROP TABLE kept").ok());
    }
  }
}

// A statement that refuses a transaction fails the pass with the reason.
TEST_P(OneTransactionTest, StatementsThatRefuseATransactionSayWhy) {
  CreateHistory();
  AddSql("1");
  Migration m;
  m.ID = "2";
  m.Up.Sql = GetParam() == Server::kPostgres
                 ? "CREATE INDEX CONCURRENTLY t1_a ON t1 (a)"
                 : "VACUUM";
  Write(m);
  for (bool rehearsal : {true, false}) {
    shape_ = PassShape{false, true, rehearsal};
    Status s = Act({"up"});
    EXPECT_NE(s.message().find(
                  rehearsal ? "(this statement cannot run inside a "
                              "transaction, so a rehearsal, which runs the "
                              "whole pass in one, cannot run it)"
                            : "(this statement cannot run inside a "
                              "transaction, so a single-transaction pass "
                              "cannot run it)"),
              std::string::npos)
        << s.message();
    EXPECT_EQ(Recorded(), Versions{});
    EXPECT_FALSE(db_->HasTable("t1"));
  }
}

TEST_P(OneTransactionTest, SingleTransactionCommitsAllOrNothing) {
  CreateHistory();
  for (const char* id : {"1", "2", "4", "5"}) AddSql(id);
  Migration third;
  third.ID = "3";
  third.Up.Sql = "CREATE TABLE t1 (a INT)";  // t1 exists by then
  const std::string path = Write(third);
  shape_ = PassShape{false, true, false};
  Status s = Act({"up"});
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase) << s.message();
  EXPECT_TRUE(s.message().ends_with(
      "\nThe whole pass was rolled back: none of its migrations was applied."))
      << s.message();
  EXPECT_EQ(Recorded(), Versions{});
  EXPECT_FALSE(db_->HasTable("t1"));
  EXPECT_FALSE(db_->HasTable("t2"));

  third.Up.Sql = "CREATE TABLE t3 (a INT)";
  Write(third);
  ActOk({"up"});
  EXPECT_TRUE(console_.out().ends_with(
      AppliedUp("5") + Info("Committed the whole pass in one transaction.")))
      << console_.out();
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3", "4", "5"}));
  // Both passes of a redo in the one transaction.
  ActOk({"redo"});
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(db_->HasTable("t5"));
}

}  // namespace
}  // namespace quillfen::runner_testing
