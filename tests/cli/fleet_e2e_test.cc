// Fleets through the built binary: PostgreSQL schemas, MariaDB databases
// and SQLite files migrated in one run, a target that fails named while the
// others complete, canaries and -failFast stopping what they must, ^C, the
// findings of status and drift combined, and the lines refused before
// anything starts.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/files.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

using ::quillfen::testing::ServerSettings;

// Percent-encodes a user name or password so that signs such as "@", ":" and "/" can't end its
// part of the URL early: "p@ss" becomes "p%40ss".
std::string Escaped(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned: a negative char would be outside what isalnum accepts, and
  // "%02X" would print more than two digits for it.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-') {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the closing NUL. The largest byte, 255, gives "%FF" and
      // still fits.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The URL of a server's database, its password in it (without TLS, which
// a fleet of hundreds would set up hundreds of times).
std::string UrlOf(const ServerSettings& s) {
  // Whatever is not PostgreSQL gets the mysql scheme, so SQLite settings must not come here;
  // SqliteLines writes those lines. Host, port and database go in as they are, and just the user
  // and password are escaped.
  const bool pg = s.server == Server::kPostgres;
  return (pg ? "postgres://" : "mysql://") + Escaped(s.user) + ":" +
         Escaped(s.password) + "@" + s.host + ":" + s.port + "/" + s.database +
         (pg ? "?sslmode=disable" : "");
}

class FleetE2eTest : public ::testing::Test {
 protected:
  // Two migrations that every test here starts with. The second creates the table "other", so a
  // test that makes "other" by hand beforehand gets a target that applies the first migration and
  // fails on the second.
  void SetUp() override {
    dir_.Write("m/20150101000000.json.qlfen",
               MigrationJson("20150101000000", "CREATE TABLE items (id INT)",
                             "DROP TABLE items"));
    dir_.Write("m/20150102000000.json.qlfen",
               MigrationJson("20150102000000", "CREATE TABLE other (id INT)",
                             "DROP TABLE other"));
  }
  // Runs the binary in the test's directory, where the relative names m, fleet.txt and f0.db lead.
  // The test must have written fleet.txt first. Colour is off because the tests compare whole
  // pieces of the output.
  RunOutput Fleet(const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
    RunOptions options;
    options.cwd = dir_.path();
    options.env = env;
    options.env.push_back("NO_COLOR=1");
    // The flags common to all runs come first, so that a caller's list can end with the action and
    // its operands.
    std::vector<std::string> all{"-migDir=m", "-targets=fleet.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return RunQuillfen(all, options);
  }
  // SQLite targets f0.db ... in the working directory, one a line.
  std::string SqliteLines(int n) {
    // SqliteLines(2) gives "f0 sqlite:f0.db" and "f1 sqlite:f1.db", each with its line end. Being
    // regular, the names let a test ask for Row(out, "f1") or the file "f1.db".
    std::string lines;
    for (int i = 0; i < n; ++i) {
      lines +=
          "f" + std::to_string(i) + " sqlite:f" + std::to_string(i) + ".db\n";
    }
    return lines;
  }
  // Reads the applied versions straight from a SQLite file, without the binary. A failed
  // connection gives an empty list and a failed query "(no history)", so neither can pass for the
  // versions a test expects.
  std::vector<std::string> Recorded(const std::string& file) {
    ServerSettings s{Server::kSqlite, "sqlite3", "", "", "", "",
                     dir_.File(file)};
    Result<std::unique_ptr<Connection>> c = ::quillfen::testing::ConnectTo(s);
    if (!c.ok()) return {};
    Result<std::vector<std::string>> v =
        (*c)->QueryColumn("SELECT version FROM schema_migrations ORDER BY 1");
    return v.ok() ? *v : std::vector<std::string>{"(no history)"};
  }

  // Holds the migrations, the targets file and the SQLite databases. Runs within one test share
  // it, so a later run meets what an earlier one applied.
  TempDir dir_;
};

// The table's row of a target: its name, blanks, its outcome.
std::string Row(const std::string& out, const std::string& name) {
  // The line end before the name and the blank after it pick out the table's row: a log line has
  // "t002: " with a colon, and "t00" does not match "t002". A name that isn't found gives "",
  // which no expected outcome equals.
  const size_t at = out.find("\n" + name + " ");
  if (at == std::string::npos) return "";
  const size_t end = out.find('\n', at + 1);
  std::string row = out.substr(at + 1, end - at - 1);
  // Cuts off the last column at the last pair of blanks. In "f0  applied 2   0.1s" the cut leaves
  // "f0  applied 2 ", and the steps below strip the name and the blanks around the outcome. It
  // relies on two blanks or more between the outcome and the last column.
  const size_t time = row.rfind("  ");
  row = row.substr(0, time);
  row.erase(0, name.size());
  row.erase(0, row.find_first_not_of(' '));
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Checks a large mixed fleet in two ways: by what the binary prints, and by reading the history
// tables of all the targets afterwards. A second run then shows that a failed target can be taken
// up again.
TEST_F(FleetE2eTest, SchemasDatabasesAndFilesInOneRunOneFailingAlone) {
  QF_REQUIRE_SERVER(pg_server, Server::kPostgres);
  QF_REQUIRE_SERVER(my_server, Server::kMariaDb);
  ::quillfen::testing::ScratchDatabase pg(pg_server);
  ASSERT_TRUE(pg.status().ok()) << pg.status().message();
  // The three databases must live until the end of the test, as their histories are read after the
  // first run and they are targets again in the second.
  std::vector<std::unique_ptr<::quillfen::testing::ScratchDatabase>> my;
  for (int i = 0; i < 3; ++i) {
    my.push_back(
        std::make_unique<::quillfen::testing::ScratchDatabase>(my_server));
    ASSERT_TRUE(my.back()->status().ok()) << my.back()->status().message();
  }
  // The target made to fail: its schema has a table the second migration
  // makes.
  pg.Column("CREATE SCHEMA t013");
  // The first migration makes "items", which is not in the way, so this target fails after
  // applying exactly one.
  pg.Column("CREATE TABLE t013.other (x INT)");
  // The line that starts with "#" is no target: 200 schemas, 3 databases and 50 files make the 253
  // that the summary must count.
  std::string lines = "# 200 tenants, 3 databases, 50 files\n";
  char name[8];
  for (int i = 0; i < 200; ++i) {
    // Three digits keep the names in number order when sorted as text, which the comparison of
    // counts below needs. Even numbers get a name on their line, odd ones don't, and so t013 goes
    // without.
    std::snprintf(name, sizeof name, "t%03d", i);
    // Every other line is named by its URL.
    lines += (i % 2 == 0 ? std::string(name) + " " : "") +
             UrlOf(pg.settings()) + " schema=" + name + "\n";
  }
  for (int i = 0; i < 3; ++i) {
    lines += "my" + std::to_string(i) + " " + UrlOf(my[i]->settings()) + "\n";
  }
  lines += SqliteLines(50);
  dir_.Write("fleet.txt", lines);

  RunOutput r = Fleet({"-autoCreate", "-parallel=8", "up"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  // The password reaches no line; the failed target is named last.
  EXPECT_EQ((r.out + r.err).find(pg_server.password), std::string::npos);
  // With no name on its line, t013 is called by host, port, database and schema in the output,
  // with neither user nor password.
  const std::string t013 = pg_server.host + ":" + pg_server.port + "/" +
                           pg.settings().database + "/t013";
  // Tested at the very end of standard error, so that a user finds the failed target without
  // scrolling through the lines of 253.
  EXPECT_TRUE(
      r.err.ends_with("[ERROR] 1 of 253 targets failed: " + t013 + ".\n"))
      << r.err;
  EXPECT_NE(r.out.find("[INFO] 253 targets in "), std::string::npos);
  EXPECT_NE(r.out.find("t000: [SUCCESS] m/20150102000000.json.qlfen "
                       "Migrated UP.\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("/t013: "), std::string::npos);  // its error, named
  EXPECT_EQ(Row(r.out, "t002"), "applied 2");
  EXPECT_EQ(Row(r.out, "my2"), "applied 2");
  EXPECT_EQ(Row(r.out, "f49"), "applied 2");
  EXPECT_EQ(Row(r.out, t013), "failed after applying 1 (exit 1)");

  // Every other target is complete; the failed one kept its first
  // migration.
  std::string each;
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, "t%03d", i);
    // Builds one query for all 200 schemas instead of 200 queries. Each part yields one text such
    // as "t002:2", the schema and its number of recorded migrations.
    each += std::string(i ? " UNION ALL " : "") + "SELECT '" + name +
            "' || ':' || count(*) FROM " + name + ".schema_migrations";
  }
  const std::vector<std::string> counts =
      pg.Column("SELECT * FROM (" + each + ") AS c ORDER BY 1");
  ASSERT_EQ(counts.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, "t%03d", i);
    // Row i belongs to schema i, since the query sorts zero-padded names. Just t013 has one
    // migration recorded, and the others have both.
    EXPECT_EQ(counts[i], std::string(name) + (i == 13 ? ":1" : ":2"));
  }
  // No table ended up in the default schema, so schema= held for the history tables as well as for
  // the migrations' own.
  EXPECT_EQ(pg.Column("SELECT count(*) FROM information_schema.tables WHERE "
                      "table_schema = 'public'"),
            std::vector<std::string>{"0"});
  for (auto& m : my) {
    EXPECT_EQ(m->Column("SELECT version FROM schema_migrations ORDER BY 1"),
              (Versions{"20150101000000", "20150102000000"}));
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Recorded("f" + std::to_string(i) + ".db"),
              (Versions{"20150101000000", "20150102000000"}));
  }

  // Mended, the failed target takes its second migration; a rerun of the
  // rest applies nothing.
  pg.Column("DROP TABLE t013.other");
  // With the hand-made table dropped, the second migration can run on t013. It is the one target
  // with work left, which gives 252 with nothing to apply and 1 that applied 1.
  r = Fleet({"-parallel=8", "up"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The two blanks on either side tie the count to the cells of the table, so the same words in a
  // log line would not add to it.
  EXPECT_EQ(Count(r.out, "  nothing to apply  "), 252u);
  EXPECT_EQ(Count(r.out, "  applied 1  "), 1u);
  EXPECT_TRUE(r.out.ends_with("[DONE] Completed.\n"));
}

TEST_F(FleetE2eTest, CanariesAndFailFastStopWhatTheyMust) {
  // The canaries are the first lines of the file, so -canary=2 takes f0, made to fail below, and
  // f1, which must complete.
  dir_.Write("fleet.txt", SqliteLines(6));
  ServerSettings f0{Server::kSqlite,   "sqlite3", "", "", "", "",
                    dir_.File("f0.db")};
  {
    // The braces close this connection before the binary opens the same file.
    Result<std::unique_ptr<Connection>> c = ::quillfen::testing::ConnectTo(f0);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->Execute("CREATE TABLE other (x INT)").ok());
  }
  RunOutput r = Fleet({"-autoCreate", "-canary=2", "up"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "f0"), "failed after applying 1 (exit 1)");
  EXPECT_EQ(Row(r.out, "f1"), "applied 2");  // the other canary finished
  for (const char* f : {"f2", "f3", "f4", "f5"}) {
    EXPECT_EQ(Row(r.out, f), "not started (a canary failed)");
    // SQLite creates a missing file when a database is opened for writing, so its absence shows
    // that the target was not even opened.
    EXPECT_FALSE(PathExists(dir_.File(std::string(f) + ".db")));
  }
  // Of the six, f0 failed, f1 completed and four were held back. The sentence about those four
  // follows the one that names the failure.
  EXPECT_TRUE(r.err.ends_with(
      "[ERROR] 1 of 6 targets failed: f0. 4 of 6 targets were not "
      "started.\n"))
      << r.err;

  // One at a time, fail fast: what follows the failure does not start.
  dir_.Write("fleet.txt",
             "f1 sqlite:f1.db\nf0 sqlite:f0.db\nf2 sqlite:f2.db\n"
             "f3 sqlite:f3.db\n");
  // With one target at a time the order of the lines decides: f1 goes first and passes, f0 fails,
  // and f2 and f3 are still waiting at that moment.
  r = Fleet({"-autoCreate", "-parallel=1", "-failFast", "up"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "f1"), "nothing to apply");
  // f0 recorded its first migration in the run before and fails on the second again. This run
  // applied nothing to it, so the outcome has no "after applying".
  EXPECT_EQ(Row(r.out, "f0"), "failed (exit 1)");
  EXPECT_EQ(Row(r.out, "f2"), "not started (-failFast)");
  EXPECT_EQ(Row(r.out, "f3"), "not started (-failFast)");
  EXPECT_EQ(Recorded("f1.db"), (Versions{"20150101000000", "20150102000000"}));

  // Canaries that pass let the rest go (QUILLFEN_CANARY as the flag).
  dir_.Write("fleet.txt",
             "f1 sqlite:f1.db\nf2 sqlite:f2.db\nf3 sqlite:f3.db\n");
  // The one canary, f1, is already complete, and having nothing to apply counts as passing. f2 and
  // f3 have been held back until now, so f3 takes both migrations.
  r = Fleet({"-autoCreate", "up"}, {"QUILLFEN_CANARY=1"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "f3"), "applied 2");
}

// Leaves the fleet uneven on purpose, so that the combined exit status and the findings of single
// targets can be told apart.
TEST_F(FleetE2eTest, StatusAndDriftCombineTheirFindings) {
  dir_.Write("fleet.txt", SqliteLines(3));
  ASSERT_EQ(Fleet({"-autoCreate", "up"}).exit_code, 0);
  dir_.Write("m/20150103000000.json.qlfen",
             MigrationJson("20150103000000", "CREATE TABLE third (id INT)",
                           "DROP TABLE third"));
  // f2 is left out while the third migration is applied, and put back afterwards. It is then the
  // one target with a migration pending.
  dir_.Write("fleet.txt", "f0 sqlite:f0.db\nf1 sqlite:f1.db\n");
  ASSERT_EQ(Fleet({"up"}).exit_code, 0);
  dir_.Write("fleet.txt", SqliteLines(3));

  // One block a target; pending on f2 makes --exit-code 3.
  RunOutput r = Fleet({"status", "--exit-code"});
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  for (const std::string name : {"f0: ", "f1: ", "f2: "}) {
    SCOPED_TRACE(name);
    std::vector<int> at;
    int line = 0;
    for (size_t i = 0; i < r.out.size(); i = r.out.find('\n', i) + 1) {
      // Notes the numbers of the lines that begin with the target's prefix. The colon in it keeps
      // the table's rows out.
      if (r.out.compare(i, name.size(), name) == 0) at.push_back(line);
      ++line;
    }
    ASSERT_GE(at.size(), 4u);  // three files and the summary
    // The lines of a target must stand together: if its four lines are numbers 4 to 7, 7 - 4
    // equals 4 - 1. A line of another target between them would make the distance larger.
    EXPECT_EQ(at.back() - at.front(), static_cast<int>(at.size()) - 1);
  }
  EXPECT_EQ(Row(r.out, "f2"), "2 applied, 1 pending");
  EXPECT_EQ(Row(r.out, "f0"), "3 applied, 0 pending");

  // --json: one object, one entry a target, each with its status.
  r = Fleet({"status", "--json"});
  // The migration pending on f2 changes the exit status with --exit-code alone. Without that flag,
  // status ends with 0.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Parsing fails on anything before or after the object, so this also checks that standard output
  // holds nothing else.
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["targets"].size(), 3u);
  // Entries keep the order of the targets file, which makes index 2 f2 here and in the up run
  // below.
  EXPECT_EQ(j["targets"][2]["name"], "f2");
  EXPECT_EQ(j["targets"][2]["result"]["counts"]["pending"], 1);
  EXPECT_EQ(j["targets"][2]["counts"]["pending"], 1);
  EXPECT_EQ(j["counts"]["succeeded"], 3);

  // Drift on f1 only: 6, naming it.
  {
    ServerSettings f{Server::kSqlite,   "sqlite3", "", "", "", "",
                     dir_.File("f1.db")};
    Result<std::unique_ptr<Connection>> c = ::quillfen::testing::ConnectTo(f);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->Execute("CREATE TABLE by_hand (x INT)").ok());
  }
  // f2 still lacks the third migration, yet it isn't counted: a pending migration is not drift,
  // while a table made by hand is.
  r = Fleet({"drift"});
  EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "f0"), "no drift");
  EXPECT_EQ(Row(r.out, "f1"), "1 difference");
  EXPECT_TRUE(r.err.ends_with("[ERROR] Drift on 1 of 3 targets: f1.\n"))
      << r.err;

  // up --json: the lines on standard error, one object on standard output.
  r = Fleet({"up", "--json"});
  // The table made by hand on f1 does not stop up, which has work on f2 alone.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["targets"][2]["counts"]["applied"], 1);
  EXPECT_NE(r.err.find("f2: [SUCCESS] m/20150103000000.json.qlfen Migrated "
                       "UP.\n"),
            std::string::npos);
}

TEST_F(FleetE2eTest, InterruptFinishesTheRunningAndStartsNoOther) {
  QF_SCRATCH_DATABASE(pg, Server::kPostgres);
  // The two seconds leave time for the signal to arrive during the migration, and are short enough
  // for the target to finish after it.
  dir_.Write("m/20150103000000.json.qlfen",
             MigrationJson("20150103000000", "SELECT pg_sleep(2)", ""));
  dir_.Write("fleet.txt", "slow " + UrlOf(pg.settings()) + " schema=slow\n" +
                              SqliteLines(3));
  // Run in the background, because Fleet returns only when the binary has ended and could send no
  // signal. -parallel=1 keeps the three SQLite targets waiting behind "slow".
  BackgroundRun run({"-migDir=m", "-targets=fleet.txt", "-color=never",
                     "-autoCreate", "-parallel=1", "up"},
                    dir_.path(), "");
  // Once the slow migration runs, ^C.
  for (int i = 0; i < 200; ++i) {
    if (Count(run.Output(), "pg_sleep") > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run.Signal(SIGINT);
  RunOutput r = run.Wait();
  // 128 plus 2, the number of SIGINT, is what a shell reports for a program ended by ^C. It is
  // returned even though the running target completed.
  EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
  EXPECT_NE(r.err.find("[INFO] Interrupted: no further target starts"),
            std::string::npos);
  EXPECT_EQ(Row(r.out, "slow"), "applied 3");  // it finished
  EXPECT_EQ(Row(r.out, "f0"), "not started (interrupted)");
  EXPECT_EQ(pg.Column("SELECT count(*) FROM slow.schema_migrations"),
            std::vector<std::string>{"3"});
  EXPECT_TRUE(
      r.err.ends_with("3 of 4 targets were not started "
                      "(interrupted).\n"))
      << r.err;
}

// SIGTERM goes on to the running target, which rolls back its migration,
// releases its lock and ends with 143, as the fleet then does.
TEST_F(FleetE2eTest, TerminationStopsTheRunningTargetWithTheSameStatus) {
  // Unlike ^C in the test above, SIGTERM does not wait for the running migration to finish.
  QF_SCRATCH_DATABASE(pg, Server::kPostgres);
  // Sleeps far longer than the 30 seconds allowed below, so an end within that time proves that
  // the statement was cut short.
  dir_.Write("m/20150103000000.json.qlfen",
             MigrationJson("20150103000000", "SELECT pg_sleep(120)", ""));
  dir_.Write("fleet.txt", "slow " + UrlOf(pg.settings()) + " schema=slow\n" +
                              SqliteLines(1));
  BackgroundRun run({"-migDir=m", "-targets=fleet.txt", "-color=never",
                     "-autoCreate", "-parallel=1", "up"},
                    dir_.path(), "");
  for (int i = 0; i < 200; ++i) {
    if (Count(run.Output(), "pg_sleep") > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Allows the statement time to be under way on the server, in case its text is printed before it
  // is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.Signal(SIGTERM);
  // Stops the test here if the binary hangs, with the output so far in the message.
  ASSERT_TRUE(run.EndsWithin(std::chrono::seconds(30))) << run.Output();
  RunOutput r = run.Wait();
  // 128 plus 15, the number of SIGTERM. The same 143 appears in the target's own row.
  EXPECT_EQ(r.exit_code, 143) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "slow"),
            "stopped by SIGTERM after applying 2 (exit 143)");
  EXPECT_EQ(Row(r.out, "f0"), "not started (interrupted)");
  EXPECT_NE(r.err.find("slow: [ERROR] Interrupted by SIGTERM: the run stopped "
                       "and released its run lock."),
            std::string::npos)
      << r.err;
  // The two migrations before the slow one stay recorded. The one cut short leaves no row, so a
  // later run would take it up again.
  EXPECT_EQ(pg.Column("SELECT count(*) FROM slow.schema_migrations"),
            std::vector<std::string>{"2"});
}

TEST_F(FleetE2eTest, APasswordTypedOnceServesEveryTargetWithoutOne) {
  QF_SCRATCH_DATABASE(pg, Server::kPostgres);
  const ServerSettings& s = pg.settings();
  // Names the user but no password, so both targets depend on the one typed at the prompt.
  const std::string url = "postgres://" + Escaped(s.user) + "@" + s.host + ":" +
                          s.port + "/" + s.database + "?sslmode=disable";
  dir_.Write("fleet.txt", "a " + url + " schema=a\nb " + url + " schema=b\n");
  RunOptions options;
  options.cwd = dir_.path();
  // Standard input holds the password once. A second prompt would find nothing left to read, and
  // the count below makes sure that there is none.
  options.stdin_text = s.password + "\n";
  options.env = {"NO_COLOR=1", "PGPASSWORD", "PGPASSFILE=/nonexistent"};
  RunOutput r = RunQuillfen(
      {"-migDir=m", "-targets=fleet.txt", "-p", "-autoCreate", "up"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("Enter DB Password : ")) << r.out;
  EXPECT_EQ(Count(r.out, "Enter DB Password"), 1u);
  EXPECT_EQ(Row(r.out, "b"), "applied 2");
  EXPECT_EQ((r.out + r.err).find(s.password), std::string::npos);
}

// Each case must end with status 2, the exact message, nothing on standard output and no database
// created, whether the fault is in the file or in the arguments.
TEST_F(FleetE2eTest, WhatIsRefusedBeforeAnythingStarts) {
  // In the first case the blank line counts, so the bad line is reported as 3. In the second the
  // password within the URL is shown as "****".
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"a bad line",
       "f0 sqlite:f0.db\n\nf1 sqlite:f1.db extra\n",
       {"up"},
       "[ERROR] fleet.txt:3: unknown field after the URL (a line is [NAME] "
       "URL [schema=SCHEMA])\n"},
      {"a URL that does not parse",
       "a ftp://app:s3cret@db/x\n",
       {"up"},
       "[ERROR] fleet.txt:1: invalid database URL \"ftp://app:****@db/x\": "
       "unknown scheme \"ftp\" (postgres, postgresql, mysql, mariadb, sqlite "
       "and sqlite3 are known)\n"},
      {"a schema for SQLite",
       "f0 sqlite:f0.db schema=s\n",
       {"up"},
       "[ERROR] fleet.txt:1: the schema \"s\" is for a sqlite3 database, but "
       "a schema applies to PostgreSQL only\n"},
      {"a flag that names one database",
       "f0 sqlite:f0.db\n",
       {"-d", "x.db", "up"},
       "[ERROR] -d names one database, and with -targets each line names its "
       "own: leave -d out, or put it in the lines' URLs.\n"},
      {"one file for all",
       "f0 sqlite:f0.db\n",
       {"-schemaFile=s.sql", "up"},
       "[ERROR] -schemaFile (or its variable) names one file, which every "
       "target of -targets would write over: run the fleet without it.\n"},
      {"an action on one database",
       "f0 sqlite:f0.db\n",
       {"mark", "1"},
       "[ERROR] -targets (or QUILLFEN_TARGETS) runs up, down, redo, status, "
       "lint and drift on every target; mark works on one database: run it "
       "without -targets.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("fleet.txt", c.file);
    RunOutput r = Fleet(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
    // In the first case the line for f0 is good and comes before the bad one, so a missing f0.db
    // shows that the whole file is read before a target starts.
    EXPECT_FALSE(PathExists(dir_.File("f0.db")));
  }
  // The last case left its fleet.txt behind; without it the run meets a targets file that can't be
  // opened.
  std::remove(dir_.File("fleet.txt").c_str());
  RunOutput r = Fleet({"up"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "[ERROR] Cannot read the targets file: open fleet.txt: no "
            "such file or directory\n");
  // Without -targets nothing of this applies: QUILLFEN_TARGETS is the
  // fleet's, and an action that needs no database ignores it.
  dir_.Write("fleet.txt", "f0 sqlite:f0.db\n");
  // Fleet passes -targets here too. "list" accepts it and succeeds, where "mark" above was
  // refused.
  r = Fleet({"list", "dt", "sqlite"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace quillfen::e2e
