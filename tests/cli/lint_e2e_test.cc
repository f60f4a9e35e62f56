// End-to-end runs of lint: offline and against each database (its table
// sizes and, on MariaDB, the algorithm probe), before a run (-lint), and
// the flags' refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_e2e_support.h"

namespace quillfen {
namespace {

using e2e::Count;
using e2e::DatabaseE2eTest;
using testing::RunOptions;
using testing::RunOutput;
using testing::RunQuillfen;
using testing::Server;

// Adds an index without asking for an online build, which is what the index-not-online rule
// reports. Its weight depends on the table: users holds two rows in LintE2eTest and none in the
// MariaDB probe test, and its size is unknown offline. No index name is given, so the expected
// statements carry the generated one, idx_email.
constexpr char kAddIndex[] = R"({"id": "1",
  "up": {"addIndex": [{"tableName": "users", "columns": [{"fieldname": "email"}]}]},
  "down": {"dropIndex": [{"tableName": "users", "columns": [{"fieldname": "email"}]}]}})";
// A NOT NULL column with no default, on the table SetUp fills past the row limit: this is the one
// error the connected tests count on.
constexpr char kNotNull[] = R"({"id": "2",
  "up": {"addColumn": [{"tableName": "big", "columns": [{"fieldname": "n", "datatype": "int", "notNull": "true"}]}]},
  "down": {"dropColumn": [{"tableName": "big", "columns": [{"fieldname": "n"}]}]}})";
// SetUp does not create this table, so the file can be linted as it stands but run only after a
// test has made it.
constexpr char kLater[] = R"({"id": "3",
  "up": {"sql": "UPDATE later SET a = 1"}, "down": {}})";

class LintE2eTest : public DatabaseE2eTest {
 protected:
  // The row counts sit on both sides of the limit the tests pass: with -lintRows=3, users (2 rows)
  // is under it and big (5 rows) is over it.
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // checked here before the database is used.
    if (HasFatalFailure() || IsSkipped()) return;
    Execute("CREATE TABLE users (id INT, email VARCHAR(50))");
    Execute("INSERT INTO users VALUES (1, 'a'), (2, 'b')");
    Execute("CREATE TABLE big (id INT)");
    Execute("INSERT INTO big VALUES (1), (2), (3), (4), (5)");
    // PostgreSQL's row estimate comes from gathered statistics. Without this, freshly filled
    // tables have no dependable estimate and the "about 5 rows" text could not be expected.
    if (GetParam() == Server::kPostgres) Execute("ANALYZE");
    dir_.Write("1.json.qlfen", kAddIndex);
    dir_.Write("2.json.qlfen", kNotNull);
    dir_.Write("3.json.qlfen", kLater);
  }
  // Runs one statement on a connection of its own. The ASSERT macros need a void function and
  // leave only this one, so a caller goes on after a failure.
  void Execute(const std::string& sql) {
    Result<std::unique_ptr<Connection>> c = db_->Connect();
    ASSERT_TRUE(c.ok()) << c.status().message();
    CallOutcome outcome = (*c)->Execute(sql);
    ASSERT_TRUE(outcome.ok()) << sql << ": " << outcome.status.message();
  }
};

// Inside namespace quillfen, a plain testing:: finds quillfen::testing; GoogleTest's own namespace
// would be ::testing.
INSTANTIATE_TEST_SUITE_P(AllDatabases, LintE2eTest, testing::AllServers(),
                         testing::ServerParamName);

// Two rows are few, five are many with -lintRows=3; a table the database
// does not hold yet makes no finding. SQLite builds no index online, so
// none is asked of it.
TEST_P(LintE2eTest, ConnectedTableSizesDecideTheSeverity) {
  RunOutput r = Quillfen({"-color=never", "-lintRows=3", "lint"});
  // Exit code 5 comes from the error on file 2; a warning alone does not cause it, as the run on
  // file 1 below shows.
  EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
  const bool index_rule = GetParam() != Server::kSqlite;
  EXPECT_EQ(Count(r.out, "./1.json.qlfen: index-not-online: warning: "),
            index_rule ? 1u : 0u)
      << r.out;
  EXPECT_EQ(Count(r.out, "./2.json.qlfen: add-column-not-null: error: "), 1u)
      << r.out;
  // PostgreSQL's estimate, or a count that stops after -lintRows + 1.
  EXPECT_EQ(Count(r.out, GetParam() == Server::kPostgres
                             ? "(about 5 rows, over -lintRows 3)"
                             : "(more than 3 rows, over -lintRows 3)"),
            1u)
      << r.out;
  EXPECT_EQ(r.out.find("./3.json.qlfen"), std::string::npos) << r.out;
  // The summary counts the files that were linted, including file 3, which has no finding.
  EXPECT_NE(r.out.find("[INFO] Lint of 3 migration files on "),
            std::string::npos)
      << r.out;
  // Standard error is compared whole, so the warning on file 1 must not be counted in "1 error",
  // and nothing else may be printed there.
  EXPECT_EQ(r.err,
            "[ERROR] Lint found 1 error in the migration files.\nFix them, or "
            "ignore a rule in a file's \"lint\" member with the reason it is "
            "safe.\n");

  // A named file only; without an error it completes.
  RunOutput one = Quillfen({"-color=never", "-lintRows=3", "lint", "1"});
  EXPECT_EQ(one.exit_code, 0) << one.out << one.err;
  EXPECT_TRUE(one.out.ends_with("[DONE] Completed.\n")) << one.out;

  // With --json, standard output must hold the document alone: any other text there would make the
  // parse below throw.
  RunOutput json = Quillfen({"-lintRows=3", "lint", "--json"});
  EXPECT_EQ(json.exit_code, 5);
  // The password prompt went to standard error.
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_TRUE(doc["connected"].get<bool>());
  EXPECT_FALSE(doc["server_version"].get<std::string>().empty());
  EXPECT_EQ(doc["counts"]["errors"], 1);
  EXPECT_EQ(doc["counts"]["warnings"], index_rule ? 1 : 0);
  // The last finding is the one on big for each server: on SQLite it is the only one, on the
  // others it follows the index warning.
  EXPECT_EQ(doc["findings"].back()["table"], "big");
}

// -lint=error refuses to start on an error, nothing run; -lint=warn shows
// the same findings and runs.
TEST_P(LintE2eTest, BeforeARunErrorRefusesAndWarnRuns) {
  // The runs below do not pass -autoCreate, so the history has to be set up first.
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  RunOutput refused =
      Quillfen({"-color=never", "-lint=error", "-lintRows=3", "up"});
  EXPECT_EQ(refused.exit_code, 5) << refused.out << refused.err;
  // The findings go to standard output, the refusal itself to standard error.
  EXPECT_EQ(Count(refused.out, "./2.json.qlfen: add-column-not-null: error"),
            1u);
  EXPECT_EQ(refused.out.find("[RUNNING]"), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("[ERROR] Lint found 1 error in the migrations "
                             "to run.\nNothing was run"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(Recorded().empty());

  // The table that file 3 updates is made by then.
  Execute("CREATE TABLE later (a INT)");
  // File 2 is left out because PostgreSQL, for one, cannot add a NOT NULL column without a default
  // to a table that has rows.
  RunOutput warned =
      Quillfen({"-color=never", "-lint=warn", "-lintRows=3", "up", "1", "3"});
  EXPECT_EQ(warned.exit_code, 0) << warned.out << warned.err;
  const size_t finding = warned.out.find("[INFO] Lint of 2 migration files");
  EXPECT_NE(finding, std::string::npos) << warned.out;
  // The lint summary must be printed before the first migration starts.
  EXPECT_LT(finding, warned.out.find("[RUNNING] ./1.json.qlfen"));
  EXPECT_EQ(Recorded(), (e2e::Versions{"1", "3"}));

  // A down lints the section it runs: file 3's (empty) down has nothing.
  RunOutput down = Quillfen({"-color=never", "-lint=error", "down"});
  EXPECT_EQ(down.exit_code, 0) << down.out << down.err;
  EXPECT_NE(down.out.find("no finding"), std::string::npos) << down.out;
}

// Offline: no database settings, the version assumed, every table large;
// --json alone on standard output.
TEST(LintOfflineE2eTest, AssumesAVersionAndLargeTables) {
  testing::TempDir dir;
  dir.Write("1.json.qlfen", kAddIndex);
  RunOptions options;
  options.cwd = dir.path();
  RunOutput r =
      RunQuillfen({"-color=never", "-dbType=postgres", "lint"}, options);
  // The index that is only a warning on the two-row table is an error here, because an unknown
  // size counts as over the limit.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out,
            "./1.json.qlfen: index-not-online: error: CREATE INDEX blocks "
            "writes to table \"users\" until the index is built (offline, so "
            "its size is unknown): build it online (quillfen -online add "
            "add_index), or use CREATE INDEX CONCURRENTLY (free SQL) in a "
            "migration that says \"transaction\": false\n"
            "[INFO] Lint of 1 migration file, offline (PostgreSQL 15 "
            "assumed, and every table over -lintRows rows): 1 error.\n");
  RunOutput json =
      RunQuillfen({"-dbType=mysql", "lint", "--json", "1"}, options);
  EXPECT_EQ(json.exit_code, 5);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_FALSE(doc["connected"].get<bool>());
  EXPECT_EQ(doc["server_version"], "8.0");
  EXPECT_EQ(doc["findings"][0]["rule"], "index-not-online");
  // This is the SQL generated for MySQL, matched exactly: backticks and doubled spaces are part of
  // it.
  EXPECT_EQ(doc["findings"][0]["statement"],
            "CREATE  INDEX idx_email ON `users`( `email`  )");
  EXPECT_NE(json.err.find("Lint found 1 error"), std::string::npos);
}

// The directory stays empty and no server is set up, so each refusal has to come from the flags
// alone. Exit code 2 sets it apart from lint's 5.
TEST(LintOfflineE2eTest, FlagsThatCannotWorkAreRefused) {
  testing::TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.one_stream = true;
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"-lint=maybe", "up"},
       "invalid value \"maybe\" for -lint: off, warn or error expected\n"},
      {{"-lintRows=1e5", "lint"},
       "invalid value \"1e5\" for -lintRows: a whole number of rows "
       "expected\n"},
      {{"-dbType=postgres", "-trace=t.json", "up"},
       "[ERROR] -trace writes the trace of a rehearsal: give it with "
       "-rehearse.\n"},
      {{"-dbType=sqlite3", "-d", "x.db", "-rehearse", "-trace=t.json", "up"},
       "[ERROR] -trace needs PostgreSQL: only its pg_locks and pg_class tell "
       "which locks a statement takes and whether it rewrites a table.\n"},
  };
  // Flags come before the action, so -color=never goes in front of each case's arguments. The
  // SQLite case gives -rehearse as well, to get past the refusal that the case before it expects.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-color=never"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOutput r = RunQuillfen(args, options);
    EXPECT_EQ(r.exit_code, 2) << c.starts;
    EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
  }
}

// MariaDB: each generated ALTER is tried on an empty copy of its table; the
// copy is gone afterwards. A MyISAM table can only be copied.
TEST(LintProbeE2eTest, MariaDbAlgorithmsOnAnEmptyCopy) {
  // Only legacy gets rows, five against a limit of 3. The empty users table cannot raise its index
  // finding to an error, so exit code 5 rests on file 3.
  QF_SCRATCH_DATABASE(db, Server::kMariaDb);
  for (const char* sql :
       {"CREATE TABLE users (id INT PRIMARY KEY, email VARCHAR(50))",
        "CREATE TABLE legacy (id INT) ENGINE=MyISAM",
        "INSERT INTO legacy VALUES (1), (2), (3), (4), (5)"}) {
    Result<std::unique_ptr<Connection>> c = db.Connect();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->Execute(sql).ok()) << sql;
  }
  testing::TempDir dir;
  dir.Write("1.json.qlfen", R"({"id": "1",
    "up": {"addColumn": [{"tableName": "users", "columns": [{"fieldname": "age", "datatype": "int"}]}]},
    "down": {"dropColumn": [{"tableName": "users", "columns": [{"fieldname": "age"}]}]}})");
  dir.Write("2.json.qlfen", kAddIndex);
  dir.Write("3.json.qlfen", R"({"id": "3",
    "up": {"addColumn": [{"tableName": "legacy", "columns": [{"fieldname": "age", "datatype": "int"}]}]},
    "down": {"dropColumn": [{"tableName": "legacy", "columns": [{"fieldname": "age"}]}]}})");
  const testing::ServerSettings& s = db.settings();
  RunOptions options;
  options.cwd = dir.path();
  // -p makes the program ask for the password; the newline ends the answer.
  options.stdin_text = s.password + "\n";
  RunOutput r = RunQuillfen(
      {"-color=never", "-dbType=mysql", "-h", s.host, "-port=" + s.port, "-u",
       s.user, "-d", s.database, "-p", "-lintRows=3", "lint"},
      options);
  EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
  EXPECT_NE(r.out.find("[INFO] ./1.json.qlfen: MySQL runs ALTER TABLE "
                       "`users` ADD `age`  INTEGER with ALGORITHM=INSTANT "
                       "(probed on an empty copy of users)"),
            std::string::npos)
      << r.out;
  // An index has to be built from the table's rows, so the expected algorithm is INPLACE, where
  // the added column in file 1 gets INSTANT.
  EXPECT_NE(r.out.find("[INFO] ./2.json.qlfen: MySQL runs CREATE  INDEX "
                       "idx_email ON `users`( `email`  ) with "
                       "ALGORITHM=INPLACE"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("./3.json.qlfen: table-copy: error: the server "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("(more than 3 rows, over -lintRows 3)"),
            std::string::npos);
  // In LIKE a bare underscore matches any one character, so it is escaped to match only the
  // literal prefix; the backslash is doubled for C++.
  EXPECT_TRUE(db.Column("SELECT table_name FROM information_schema.tables "
                        "WHERE table_schema = DATABASE() AND table_name LIKE "
                        "'quillfen\\_probe\\_%'")
                  .empty());
  // The ALTER was tried on the copy only, so the real table must not have gained the column.
  EXPECT_FALSE(db.HasColumn("users", "age"));
}

}  // namespace
}  // namespace quillfen
