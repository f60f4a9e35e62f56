// End-to-end runs of the previews: "show" and the refusals of -dryRun,
// -rehearse and -singleTransaction, which need no server (the host below
// accepts none); and dry runs on each database, compared with what the
// server then received from the real run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runner_e2e_support.h"
#include "testing/binary_runner.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::RunOptions;
using testing::RunOutput;
using testing::RunQuillfen;

std::string Error(const std::string& text) {
  return "\x1b[97m[\x1b[31mERROR\x1b[97m] " + text + "\x1b[0m\n";
}

class PreviewE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("1.json.qlfen", R"j({"id": "1",
      "up": {"createTable": [{"tableName": "users", "columns": [
        {"fieldname": "id", "datatype": "int"},
        {"fieldname": "name", "datatype": "varchar(20)"}]}]},
      "down": {"dropTable": [{"tableName": "users"}]}})j");
    dir_.Write("2.json.qlfen", R"({"id": "2",
      "up": {"sql": "UPDATE users SET name = 'x';"}, "down": {}})");
  }
  // Flags for a database type on a host that is never reached.
  RunOutput Run(const std::string& db_type,
                const std::vector<std::string>& action) {
    std::vector<std::string> args = {"-dbType=" + db_type,
                                     "-h",
                                     "192.0.2.1",
                                     "-u",
                                     "nobody",
                                     "-d",
                                     "nowhere"};
    args.insert(args.end(), action.begin(), action.end());
    RunOptions options;
    options.cwd = dir_.path();
    options.one_stream = true;  // errors go to either stream
    return RunQuillfen(args, options);
  }
  testing::TempDir dir_;
};

TEST_F(PreviewE2eTest, ShowPrintsEachDatabasesStatementsWithoutOne) {
  struct Case {
    const char* db_type;
    const char* create;
    const char* drop;
  } cases[] = {
      {"mysql", "CREATE TABLE `users` (`id` INTEGER,`name` VARCHAR(20));",
       "DROP TABLE `users`;"},
      {"postgres", R"(CREATE TABLE "users" ("id" INT,"name" VARCHAR(20));)",
       R"(DROP TABLE "users";)"},
      {"sqlite3", R"(CREATE TABLE "users" ("id" INT,"name" TEXT(20));)",
       R"(DROP TABLE "users";)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db_type);
    // Versions as up takes them, in any order: shown ascending.
    RunOutput r = Run(c.db_type, {"show", "2.json.qlfen,", "1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string("-- ./1.json.qlfen\n-- up\n") + c.create +
                         "\n-- down\n" + c.drop +
                         "\n\n-- ./2.json.qlfen\n-- up\n"
                         "UPDATE users SET name = 'x';\n-- down\n"
                         "-- (nothing)\n");
  }
}

// A flag given on the command line wins, also at its default value: the
// project says PostgreSQL everywhere else, and the run shows MySQL's
// statements. The application's URL, whose parameters libpq would refuse,
// stops nothing that does not connect.
TEST_F(PreviewE2eTest, AnExplicitDbTypeWinsAtItsDefault) {
  dir_.Write("quillfen.conf.json", R"({"DbType": "postgres"})");
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {"QUILLFEN_DBTYPE=pg",
                 "DATABASE_URL=postgres://app:pw@db/shop?pool=5"};
  RunOutput pg = RunQuillfen({"show", "1"}, options);
  EXPECT_EQ(pg.exit_code, 0) << pg.err;
  EXPECT_NE(pg.out.find(R"(CREATE TABLE "users")"), std::string::npos)
      << pg.out;
  RunOutput my = RunQuillfen({"-dbType=mysql", "show", "1"}, options);
  EXPECT_EQ(my.exit_code, 0) << my.err;
  EXPECT_NE(my.out.find("CREATE TABLE `users`"), std::string::npos) << my.out;
}

TEST_F(PreviewE2eTest, ShowRefusesMissingAndInvalidVersions) {
  dir_.Write("3.json.qlfen", R"({"id": "3x"})");
  struct Case {
    std::vector<std::string> action;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"sh", "1", "9"}, 1, Error("coudn't able to read file: ./9.json.qlfen")},
      {{"show"},
       2,
       Error("show needs the versions of the migrations to show (as up "
             "takes them).")},
  };
  for (const Case& c : cases) {
    RunOutput r = Run("postgres", c.action);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.action.back();
    // Nothing is shown of the files that exist.
    EXPECT_EQ(r.out, c.err);
  }
  RunOutput invalid = Run("sqlite3", {"show", "1", "3"});
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_TRUE(invalid.out.starts_with(
      Error("Invalid migration file ./3.json.qlfen: ID \"3x\" is not a "
            "valid version")
          .substr(0, 60)))
      << invalid.out;
}

// Each refusal is wrong usage (exit 2), said before connecting anywhere.
TEST_F(PreviewE2eTest, PassShapesThatCannotWorkAreRefused) {
  struct Case {
    const char* db_type;
    std::vector<std::string> action;
    std::string reason;
  } cases[] = {
      {"mysql",
       {"-rehearse", "up"},
       "-rehearse needs a database that rolls schema changes back: MySQL "
       "commits each of them at once."},
      {"mysql",
       {"-singleTransaction", "redo"},
       "-singleTransaction needs a database that rolls schema changes "
       "back: MySQL commits each of them at once."},
      {"postgres",
       {"-dryRun", "-rehearse", "up"},
       "-dryRun and -rehearse do not go together: a dry run sends nothing "
       "that a rehearsal could run."},
      {"sqlite3",
       {"-rehearse", "-noTransaction", "down"},
       "-rehearse and -noTransaction do not go together: it runs every "
       "migration inside one transaction."},
      {"postgres",
       {"-singleTransaction", "-noTransaction", "up"},
       "-singleTransaction and -noTransaction do not go together: it runs "
       "every migration inside one transaction."},
      {"postgres",
       {"-rehearse", "-singleTransaction", "up"},
       "-rehearse and -singleTransaction do not go together: a rehearsal "
       "rolls back what a single transaction commits."},
      {"postgres",
       {"-dryRun", "create"},
       "-dryRun applies to up, down and redo; create would run for real."},
      {"sqlite3",
       {"-rehearse", "add", "drop_table", "users"},
       "-rehearse applies to up, down and redo; add would run for real."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    RunOutput r = Run(c.db_type, c.action);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.out.starts_with(Error(c.reason))) << r.out;
  }
  // Read-only actions do not mind the flags (a pipeline may set them for
  // every step).
  RunOutput show = Run("mysql", {"-dryRun", "-rehearse", "show", "1"});
  EXPECT_EQ(show.exit_code, 0) << show.out;
}

// ---- dry runs against the servers

using e2e::DatabaseE2eTest;
using testing::Server;

// The lines of `out` that start with `prefix`, without it.
std::vector<std::string> PrefixedLines(const std::string& out,
                                       const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// Statements joined as one text, the way a server may receive several at
// once; reads of the history and of the lock (SELECT ...) left out.
// The statements that bound lock waits are sent with each migration
// (PostgreSQL's in the text that opens its transaction) but are not among
// the lines a run prints.
std::string WithoutTimeouts(const std::string& statement) {
  static const std::regex kTimeout(
      "SET (LOCAL |SESSION )?(lock_timeout|lock_wait_timeout)[^;]*(; |$)");
  return std::regex_replace(statement, kTimeout, "");
}

std::string Sent(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& s : statements) {
    const std::string kept = WithoutTimeouts(s);
    if (kept.empty() || kept.starts_with("SELECT ")) continue;
    if (!text.empty()) text += "; ";
    text += kept;
  }
  return text;
}

class DryRunE2eTest : public DatabaseE2eTest {
 protected:
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string db = db_->settings().database;
    if (GetParam() == Server::kPostgres) {
      const char* log = std::getenv("QUILLFEN_TEST_PG_LOG");
      ASSERT_NE(log, nullptr) << "QUILLFEN_TEST_PG_LOG names the server log";
      pg_log_ = log;
      Execute("ALTER DATABASE " + db + " SET log_statement = 'all'");
    } else if (GetParam() == Server::kMariaDb) {
      Execute("SET GLOBAL log_output = 'TABLE'");
      Execute("SET GLOBAL general_log = ON");
    }
    ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  }
  void TearDown() override {
    if (GetParam() == Server::kMariaDb && db_ != nullptr &&
        db_->status().ok()) {
      Execute("SET GLOBAL general_log = OFF");
    }
    DatabaseE2eTest::TearDown();
  }
  void Execute(const std::string& sql) {
    Result<std::unique_ptr<Connection>> c = db_->Connect();
    ASSERT_TRUE(c.ok()) << c.status().message();
    CallOutcome outcome = (*c)->Execute(sql);
    ASSERT_TRUE(outcome.ok()) << sql << ": " << outcome.status.message();
  }

  // Schema and history, and for SQLite the file's bytes.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> seen;
    switch (GetParam()) {
      case Server::kSqlite: {
        seen = db_->Column(
            "SELECT name || ':' || COALESCE(sql, '') FROM sqlite_master "
            "ORDER BY name");
        std::ifstream file(db_->settings().database, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        seen.push_back(bytes.str());
        break;
      }
      case Server::kMariaDb:
        seen = db_->Column(
            "SELECT CONCAT(table_name, '.', column_name, ' ', column_type) "
            "FROM information_schema.columns WHERE table_schema = DATABASE() "
            "UNION ALL SELECT CONCAT(table_name, ' index ', index_name) FROM "
            "information_schema.statistics WHERE table_schema = DATABASE() "
            "ORDER BY 1");
        break;
      case Server::kPostgres:
        seen = db_->Column(
            "SELECT table_name || '.' || column_name || ' ' || data_type FROM "
            "information_schema.columns WHERE table_schema = 'public' UNION "
            "ALL SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' "
            "ORDER BY 1");
        break;
    }
    for (const std::string& v : db_->Column(
             "SELECT version FROM schema_migrations ORDER BY version")) {
      seen.push_back("recorded " + v);
    }
    seen.push_back("rows " +
                   std::to_string(db_->Column("SELECT id FROM users").size()));
    return seen;
  }

  // Marks where the server's record of a real run begins.
  void StartRecording() {
    if (GetParam() == Server::kPostgres) {
      std::ifstream log(pg_log_, std::ios::binary | std::ios::ate);
      pg_offset_ = log ? static_cast<std::streamoff>(log.tellg()) : 0;
    } else if (GetParam() == Server::kMariaDb) {
      // Connections numbered after every one logged so far.
      std::vector<std::string> id =
          db_->Column("SELECT MAX(thread_id) FROM mysql.general_log");
      ASSERT_EQ(id.size(), 1u);
      mariadb_mark_ = id[0];
    }
  }
  // The statements the server received since StartRecording from
  // connections to the scratch database (SQLite: those the run printed).
  std::vector<std::string> Received(const RunOutput& run) {
    const std::string db = db_->settings().database;
    switch (GetParam()) {
      case Server::kSqlite:
        return PrefixedLines(run.out, e2e::Prefix(GetParam()));
      case Server::kMariaDb:
        return db_->Column(
            "SELECT argument FROM mysql.general_log WHERE command_type = "
            "'Query' AND thread_id IN (SELECT thread_id FROM "
            "mysql.general_log WHERE command_type = 'Connect' AND argument "
            "LIKE '% on " +
            db + " using %' AND thread_id > " + mariadb_mark_ + ")");
      case Server::kPostgres: {
        std::ifstream log(pg_log_, std::ios::binary);
        log.seekg(pg_offset_);
        std::vector<std::string> statements;
        const std::string mark = "LOG:  statement: ";
        for (std::string line; std::getline(log, line);) {
          if (const size_t at = line.find(mark); at != std::string::npos) {
            statements.push_back(line.substr(at + mark.size()));
          }
        }
        return statements;
      }
    }
    return {};
  }
  // What a dry run printed it would send; for SQLite, whose real run prints
  // only the migrations' own statements, without the transaction, history
  // and checksum statements.
  std::vector<std::string> WouldSend(const RunOutput& dry) {
    std::vector<std::string> lines =
        PrefixedLines(dry.out, e2e::Prefix(GetParam()));
    if (GetParam() != Server::kSqlite) return lines;
    std::erase_if(lines, [](const std::string& s) {
      return s == "BEGIN IMMEDIATE" || s == "COMMIT" ||
             s.starts_with("INSERT INTO \"schema_migrations\"") ||
             s.starts_with("DELETE FROM \"schema_migrations\"") ||
             s.starts_with("INSERT INTO \"schema_migrations_checksums\"") ||
             s.starts_with(
                 "INSERT OR REPLACE INTO \"schema_migrations_checksums\"") ||
             s.starts_with("DELETE FROM \"schema_migrations_checksums\"");
    });
    return lines;
  }

  std::string pg_log_;
  std::streamoff pg_offset_ = 0;
  std::string mariadb_mark_ = "0";
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, DryRunE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(DryRunE2eTest, DryRunShowsWhatTheRealRunSendsAndChangesNothing) {
  dir_.Write("1.json.qlfen", R"j({"id": "1",
      "up": {"createTable": [{"tableName": "users", "columns": [
        {"fieldname": "id", "datatype": "int"},
        {"fieldname": "name", "datatype": "varchar(20)"}]}]},
      "down": {"dropTable": [{"tableName": "users"}]}})j");
  dir_.Write("2.json.qlfen", R"j({"id": "2",
      "up": {"addIndex": [{"tableName": "users",
        "columns": [{"fieldname": "name"}]}]},
      "down": {"dropIndex": [{"tableName": "users",
        "columns": [{"fieldname": "name"}]}]}})j");
  dir_.Write("3.json.qlfen",
             e2e::MigrationJson("3",
                                "INSERT INTO users (id, name) VALUES "
                                "(1, 'a')",
                                "DELETE FROM users WHERE id = 1"));
  ASSERT_EQ(Quillfen({"up", "1"}).exit_code, 0);
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"up"}, {"redo"}, {"down", "2"}}) {
    SCOPED_TRACE(action.front());
    const std::vector<std::string> before = Snapshot();
    std::vector<std::string> dry_action = {"-dryRun"};
    dry_action.insert(dry_action.end(), action.begin(), action.end());
    RunOutput dry = Quillfen(dry_action);
    ASSERT_EQ(dry.exit_code, 0) << dry.out << dry.err;
    EXPECT_TRUE(dry.out.ends_with(e2e::Info("Dry run: nothing was changed.") +
                                  e2e::Done()))
        << dry.out;
    EXPECT_EQ(Snapshot(), before);

    StartRecording();
    RunOutput real = Quillfen(action);
    ASSERT_EQ(real.exit_code, 0) << real.out << real.err;
    const std::vector<std::string> would = WouldSend(dry);
    ASSERT_FALSE(would.empty());
    EXPECT_EQ(Sent(Received(real)), Sent(would));
    // A redo puts back what it took away.
    if (action.front() != "redo" || GetParam() != Server::kSqlite) {
      EXPECT_EQ(Snapshot() == before, action.front() == "redo");
    }
  }
}

}  // namespace
}  // namespace quillfen
