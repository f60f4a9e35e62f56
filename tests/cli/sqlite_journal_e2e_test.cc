// The journal of a SQLite run through the built binary: whatever the run's
// end, the database file is left in the mode it was in (or, asked for, in
// WAL mode) with no journal, log or shared-memory file beside it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Bytes 18 and 19 of the header: 1 for a rollback journal, 2 for WAL; 0
// for a file nothing was committed to (empty).
int FileFormat(const std::string& db) {
  std::ifstream in(db, std::ios::binary);
  char header[20] = {};
  in.read(header, sizeof header);
  return header[18] == header[19] ? header[18] : -1;
}

// The names in the directory besides the migration files.
std::vector<std::string> Beside(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".qlfen")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SqliteJournalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("1001.json.qlfen",
               MigrationJson("1001", "CREATE TABLE a (x INT)", "DROP TABLE a"));
    dir_.Write("1002.json.qlfen",
               MigrationJson("1002", "CREATE TABLE b (x INT)", "DROP TABLE b"));
  }
  RunOutput Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-dbType=sqlite3", "-d", "app.db"});
    RunOptions options;
    options.cwd = dir_.path();
    return RunQuillfen(args, options);
  }
  void Broken() {
    dir_.Write("1003.json.qlfen",
               MigrationJson("1003", "CREATE TABLE c (x INT); NOT SQL",
                             "DROP TABLE c"));
  }
  TempDir dir_;
  const std::vector<std::string> kLeft = {"app.db", "app.db-quillfen-lock"};
};

TEST_F(SqliteJournalE2eTest, RunsLeaveTheFileInItsModeWithNothingBeside) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool broken;
    int exit_code;
    int format;
  };
  const Case cases[] = {
      {"up", {"-autoCreate", "up"}, false, 0, 1},
      {"failed up", {"-autoCreate", "up"}, true, 1, 1},
      {"failed one-transaction up",
       {"-autoCreate", "-singleTransaction", "up"},
       true,
       1,
       0},
      {"down", {"-autoCreate", "down", "2"}, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.File("app.db"));
    std::filesystem::remove(dir_.File("1003.json.qlfen"));
    if (c.name == std::string("down")) {
      ASSERT_EQ(Run({"-autoCreate", "up"}).exit_code, 0);
      // A journal a crashed run left between two commits (PERSIST zeroes
      // its header) is what the next run's end deletes.
      std::ofstream(dir_.File("app.db-journal"), std::ios::binary)
          << std::string(512, '\0');
    }
    if (c.broken) Broken();
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(FileFormat(dir_.File("app.db")), c.format);
    EXPECT_EQ(Beside(dir_), kLeft);
  }
}

// A run killed in the middle of its migrations (blocked writing to a pipe
// nobody reads, a migration's transaction open) leaves its journal; the
// next run finds the database as the last commit left it, applies the rest
// and leaves nothing beside the file.
TEST_F(SqliteJournalE2eTest, AJournalAKilledRunLeftIsDealtWithByTheNext) {
  for (int i = 1003; i <= 1400; ++i) {
    const std::string id = std::to_string(i);
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (x INT)",
                             "DROP TABLE t" + id));
  }
  {
    BackgroundRun killed(
        {"-dbType=sqlite3", "-d", "app.db", "-autoCreate", "up"}, dir_.path(),
        "", BackgroundRun::Stdout::kUnreadPipe);
    ASSERT_TRUE(killed.WaitUntilStdoutBlocks(std::chrono::seconds(60)));
    killed.Kill();
    killed.Wait();
  }
  RunOutput r = Run({"-quiet", "up"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = Run({"-color=never", "status", "--exit-code"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;  // nothing pending
  EXPECT_NE(r.out.find("[INFO] 400 applied, 0 pending."), std::string::npos)
      << r.out;
  EXPECT_EQ(FileFormat(dir_.File("app.db")), 1);
  EXPECT_EQ(Beside(dir_), kLeft);
}

TEST_F(SqliteJournalE2eTest, WalWhenAskedForAndKeptAfterwards) {
  RunOutput r = Run({"-autoCreate", "-sqliteJournal=wal", "up", "1001"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(FileFormat(dir_.File("app.db")), 2);
  EXPECT_EQ(Beside(dir_), kLeft);
  Broken();
  r = Run({"up"});  // the default keeps a file's WAL mode
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(FileFormat(dir_.File("app.db")), 2);
  EXPECT_EQ(Beside(dir_), kLeft);

  r = Run({"-sqliteJournal=memory", "up"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(
      r.err.substr(0, r.err.find('\n')),
      "invalid value \"memory\" for -sqliteJournal: auto or wal expected");
}

}  // namespace
}  // namespace quillfen::e2e
