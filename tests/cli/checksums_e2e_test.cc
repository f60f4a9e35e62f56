// The integrity of the history through the built binary on SQLite, MariaDB
// and PostgreSQL: checksums of applied files and what status, up and down
// make of an edited one, a database from before checksums upgraded, repair,
// mark, unmark and baseline with their refusals, out-of-order files, and a
// killed run whose history and checksum rows still agree.
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class ChecksumsE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id, const std::string& table = "") {
    const std::string t = table.empty() ? "t" + id : table;
    dir_.Write(
        id + ".json.qlfen",
        MigrationJson(id, "CREATE TABLE " + t + " (a INT)", "DROP TABLE " + t));
  }
  static std::string Path(const std::string& id) {
    return "./" + id + ".json.qlfen";
  }
  Versions Checksummed() {
    return db_->Column(
        "SELECT version FROM schema_migrations_checksums ORDER BY version");
  }
  // The listing lines of `status`, without the prompt and the [DONE] line.
  std::string Status() {
    RunOutput r = Quillfen({"status"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out.substr(Prompt().size());
  }
  // What a refused run prints: standard error's [ERROR] line and the lines
  // after it; standard output has the prompt and the reading line only.
  void ExpectRefused(const RunOutput& r, const std::string& first_line,
                     const std::string& listed) {
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(r.err.rfind(Error(first_line), 0), 0u) << r.err;
    EXPECT_NE(r.err.find(listed), std::string::npos) << r.err;
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, ChecksumsE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(ChecksumsE2eTest, EditedFileIsModifiedRefusedAllowedAndRepaired) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  EXPECT_TRUE(db_->HasTable("schema_migrations_checksums"));
  Add("1");
  Add("2");
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  EXPECT_EQ(Checksummed(), (Versions{"1", "2"}));

  // One blank more: the checksum of the text, not of the document, counts.
  dir_.Write(
      "1.json.qlfen",
      MigrationJson("1", "CREATE TABLE t1 (a INT)", "DROP TABLE t1") + " ");
  Add("3");
  EXPECT_EQ(Status(), "1  " + Path("1") + "  modified\n" + "2  " + Path("2") +
                          "  applied\n" + "3  " + Path("3") + "  pending\n" +
                          Info("2 applied, 1 pending. 1 modified.") + Done());
  EXPECT_EQ(Quillfen({"status", "--exit-code"}).exit_code, 4);

  const std::string refused =
      "1 applied migration file was modified after being applied (its "
      "checksum no longer matches the one recorded):";
  for (const char* action : {"up", "down", "redo"}) {
    SCOPED_TRACE(action);
    RunOutput r = Quillfen({action});
    ExpectRefused(r, refused, "\n  1  " + Path("1") + "\nNothing was run.");
    EXPECT_NE(r.err.find("\"quillfen repair\""), std::string::npos);
    EXPECT_NE(r.err.find("-allowModified"), std::string::npos);
    EXPECT_EQ(r.out, Prompt() + Info("Reading migration files..."));
  }
  ExpectRefused(Quillfen({"-dryRun", "up"}), refused, Path("1"));
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_FALSE(db_->HasTable("t3"));

  RunOutput allowed = Quillfen({"-allowModified", "up"});
  EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Checksummed(), (Versions{"1", "2", "3"}));

  RunOutput repair = Quillfen({"repair"});
  EXPECT_EQ(repair.exit_code, 0) << repair.err;
  EXPECT_EQ(repair.out,
            Prompt() +
                Success(Path("1") + " Checksum recorded (it was modified).") +
                Done());
  EXPECT_EQ(Quillfen({"status", "--exit-code"}).exit_code, 0);
  RunOutput again = Quillfen({"repair"});
  EXPECT_EQ(again.out,
            Prompt() +
                Info("Nothing to repair: the checksum of every applied "
                     "migration file is recorded and matches.") +
                Done());
  EXPECT_EQ(Quillfen({"down"}).exit_code, 0);
  EXPECT_EQ(Checksummed(), (Versions{"1", "2"}));
}

// A history table from before checksums: status and a dry run leave it as
// it is, the next up makes the checksum table and says so, the old versions
// stay unverified until repair.
TEST_P(ChecksumsE2eTest, DatabaseFromBeforeChecksumsIsUpgradedByTheNextUp) {
  db_->Column("CREATE TABLE schema_migrations (version VARCHAR(15))");
  db_->Column("INSERT INTO schema_migrations (version) VALUES ('1')");
  Add("1");
  Add("2");
  EXPECT_EQ(Status(), "1  " + Path("1") + "  applied (unverified)\n" + "2  " +
                          Path("2") + "  pending\n" +
                          Info("1 applied, 1 pending. 1 unverified.") + Done());
  RunOutput dry = Quillfen({"-dryRun", "up"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find(Info("The checksum table schema_migrations_checksums "
                              "does not exist yet: a real run creates it.")),
            std::string::npos)
      << dry.out;
  EXPECT_FALSE(db_->HasTable("schema_migrations_checksums"));

  RunOutput up = Quillfen({"up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_EQ(up.out.rfind(Prompt() + Info("Reading migration files...") +
                             Info("Created the checksum table "
                                  "schema_migrations_checksums beside the "
                                  "history table: versions applied before it "
                                  "are unverified until \"quillfen repair\" "
                                  "records their files' checksums."),
                         0),
            0u)
      << up.out;
  EXPECT_EQ(Checksummed(), Versions{"2"});
  EXPECT_NE(Status().find("1  " + Path("1") + "  applied (unverified)\n"),
            std::string::npos);

  RunOutput repair = Quillfen({"repair"});
  EXPECT_EQ(repair.out,
            Prompt() +
                Success(Path("1") + " Checksum recorded (it was unverified).") +
                Done());
  EXPECT_EQ(Checksummed(), (Versions{"1", "2"}));
  // A second up finds the table and says nothing of it.
  RunOutput second = Quillfen({"up"});
  EXPECT_EQ(second.out.find("Created"), std::string::npos) << second.out;
}

TEST_P(ChecksumsE2eTest, MarkUnmarkAndBaselineWithTheirRefusals) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  for (const char* id : {"1", "2", "3", "4"}) Add(id);

  struct Refusal {
    std::vector<std::string> action;
    std::string first_line;
    std::string listed;
  } refusals[] = {
      {{"mark", "9"},
       "mark records nothing: 1 version names no migration file:",
       "\n  9\nNothing was changed"},
      {{"unmark", "1"},
       "unmark removes nothing: 1 version is not recorded:",
       "\n  1\nNothing was changed"},
      {{"baseline", "9"},
       "baseline records nothing: 1 version names no migration file:",
       "\n  9\nNothing was changed."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.action[0]);
    ExpectRefused(Quillfen(r.action), r.first_line, r.listed);
  }
  EXPECT_EQ(Recorded(), Versions{});

  RunOutput mark = Quillfen({"mark", "2", "1.json.qlfen", "2"});
  EXPECT_EQ(mark.exit_code, 0) << mark.err;
  EXPECT_EQ(mark.out,
            Prompt() + Success(Path("2") + " Marked as applied (not run).") +
                Success(Path("1") + " Marked as applied (not run).") + Done());
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_EQ(Checksummed(), (Versions{"1", "2"}));
  EXPECT_FALSE(db_->HasTable("t1"));  // nothing ran

  // One bad version refuses the lot: 3 is not marked.
  RunOutput both = Quillfen({"mark", "3", "2", "8"});
  ExpectRefused(both,
                "mark records nothing: 1 version names no migration file:",
                "\n  8\nand 1 version is recorded as applied already:\n  2\n");
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));

  RunOutput unmark = Quillfen({"unmark", "2"});
  EXPECT_EQ(unmark.exit_code, 0) << unmark.err;
  EXPECT_EQ(unmark.out, Prompt() +
                            Success("2 Unmarked: no longer recorded as "
                                    "applied (not reversed).") +
                            Done());
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(Checksummed(), Versions{"1"});

  RunOutput baseline = Quillfen({"baseline", "3"});
  EXPECT_EQ(baseline.exit_code, 0) << baseline.err;
  EXPECT_EQ(baseline.out,
            Prompt() + Success(Path("2") + " Marked as applied (not run).") +
                Success(Path("3") + " Marked as applied (not run).") + Done());
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Checksummed(), (Versions{"1", "2", "3"}));
  EXPECT_EQ(Quillfen({"baseline", "3"}).exit_code, 0);  // nothing left to do

  // The marked versions count as applied: up runs only 4.
  RunOutput up = Quillfen({"up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_TRUE(db_->HasTable("t4"));
  EXPECT_FALSE(db_->HasTable("t3"));

  RunOutput usage = Quillfen({"baseline"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(Quillfen({"-dryRun", "mark", "4"}).exit_code, 2);
}

TEST_P(ChecksumsE2eTest, OutOfOrderFilesAndStrictOrder) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("3");
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  Add("2");
  Add("4");
  EXPECT_EQ(Status(), "1  " + Path("1") + "  applied\n" + "2  " + Path("2") +
                          "  pending (out of order)\n" + "3  " + Path("3") +
                          "  applied\n" + "4  " + Path("4") + "  pending\n" +
                          Info("2 applied, 2 pending. 1 out of order.") +
                          Done());

  RunOutput strict = Quillfen({"-strictOrder", "up"});
  ExpectRefused(strict,
                "1 pending migration file is older than the newest applied "
                "version 3 (-strictOrder):",
                "\n  2  " + Path("2") + "\nNothing was applied.");
  EXPECT_EQ(Recorded(), (Versions{"1", "3"}));
  ExpectRefused(Quillfen({"-strictOrder", "up", "2"}),
                "1 pending migration file is older than the newest applied "
                "version 3 (-strictOrder):",
                Path("2"));
  // Files in order pass.
  EXPECT_EQ(Quillfen({"-strictOrder", "up", "4"}).exit_code, 0);

  RunOutput plain = Quillfen({"up"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3", "4"}));
  EXPECT_EQ(Checksummed(), (Versions{"1", "2", "3", "4"}));
}

// A run killed inside a migration's transaction (its statement printed, its
// history and checksum rows not yet sent) leaves neither row behind.
TEST_P(ChecksumsE2eTest, KilledRunLeavesHistoryAndChecksumsInAgreement) {
  if (GetParam() == Server::kMariaDb) {
    GTEST_SKIP() << "MySQL runs no migration in a transaction";
  }
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  // Its stored SQL, printed after the generated statement ran, is too long
  // for the pipe: the run stops there with the transaction open.
  dir_.Write("2.json.qlfen",
             R"({"id": "2", "up": {"createTable": [{"tableName": "t2",
                 "columns": [{"fieldname": "a", "datatype": "int"}]}],
                 "sql": "SELECT 1 /*)" +
                 std::string(300000, 'x') + R"(*/"},
                 "down": {"sql": "DROP TABLE t2"}})");
  BackgroundRun stuck(Args({"up"}), dir_.path(), Input(),
                      BackgroundRun::Stdout::kUnreadPipe);
  ASSERT_TRUE(stuck.WaitUntilStdoutBlocks(std::chrono::seconds(30)));
  stuck.Kill();
  EXPECT_EQ(stuck.Wait().exit_code, 128 + SIGKILL);
  EXPECT_EQ(Recorded(), Versions{"1"});
  EXPECT_EQ(Checksummed(), Versions{"1"});
  EXPECT_FALSE(db_->HasTable("t2"));

  RunOutput next = Quillfen({"up"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_EQ(Checksummed(), (Versions{"1", "2"}));
}

}  // namespace
}  // namespace quillfen::e2e
