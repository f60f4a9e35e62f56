// Shared by the runner's database tests: a scratch database on one server
// (the test parameter), a migration directory, a captured console, and
// helpers that write migration files, run actions as one process would (a
// fresh Runner each; redo is two passes on one) and read the history back.
#ifndef QUILLFEN_RUNNER_RUNNER_TEST_FIXTURE_H_
#define QUILLFEN_RUNNER_RUNNER_TEST_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "datatypes/catalogue.h"
#include "document/codec.h"
#include "gtest/gtest.h"
#include "platform/checksum.h"
#include "runner/runner.h"
#include "session/selection.h"
#include "testing/captured_console.h"
#include "testing/scratch_database.h"
#include "testing/server_settings.h"
#include "testing/temp_dir.h"

namespace quillfen::runner_testing {

using ::quillfen::testing::CapturedConsole;
using ::quillfen::testing::ScratchDatabase;
using ::quillfen::testing::Server;
using ::quillfen::testing::StatementPrefix;
using ::quillfen::testing::TempDir;
using Versions = std::vector<std::string>;

// The options the command line resolves for `config` (its DbType and
// MigrationOutputFormat parsed, its port given), `safety` and `shape`.
inline RunOptions OptionsFor(const Config& config, const RunSafety& safety = {},
                             const PassShape& shape = {}) {
  RunOptions o;
  o.config = config;
  o.db_type = ParseDbType(config.DbType).value();
  o.migration_format = ParseDocumentFormat(config.MigrationOutputFormat)
                           .value_or(DocumentFormat::kJson);
  o.port_given = true;
  o.lock_timeout = safety.lock_timeout;
  o.no_transaction = !safety.transactions;
  o.lock_mode = safety.lock_mode;
  o.lock_lease = safety.lock_lease;
  o.dry_run = shape.dry_run;
  o.rehearse = shape.rehearsal;
  o.single_transaction = shape.one_transaction && !shape.rehearsal;
  return o;
}

// A Runner for `config`, with the options it reads.
struct RunnerFor {
  RunnerFor(const Config& config, Secret password, const Catalogue& catalogue,
            Console& console, const RunSafety& safety = {},
            const PassShape& shape = {})
      : options(OptionsFor(config, safety, shape)),
        runner(options, std::move(password), catalogue, console) {}
  RunOptions options;
  Runner runner;
};

// "quillfen create" for `config`.
inline Status CreateHistoryTable(const Config& config, Secret password,
                                 const Catalogue& catalogue, Console& console) {
  return createMigration(ParseDbType(config.DbType).value(), config,
                         std::move(password), catalogue, console);
}

inline std::string Running(const std::string& path) {
  return FrameOpen(Label::kRunning) + path + std::string(FrameClose()) + " - ";
}
inline std::string Migrated(const std::string& path, const std::string& dir) {
  return Framed(Label::kSuccess, path + " Migrated " + dir + ".") + "\n";
}
inline std::string ReadingLine() {
  return Framed(Label::kInfo, "Reading migration files...") + "\n";
}
inline std::string Executing(const std::string& id) {
  return "Executing ID :  " + id + "\n";
}

class RunnerFixture : public ::quillfen::testing::ScratchDatabaseTest {
 protected:
  void SetUp() override {
    ScratchDatabaseTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    config_ = db_->config();
    config_.MigrationDirectory = dir_.path() + "/";
  }

  // Creates the history table, as "quillfen create" does.
  void CreateHistory() {
    Status s = CreateHistoryTable(config_, db_->password(), catalogue_,
                                  console_.console());
    ASSERT_TRUE(s.ok()) << s.message();
    console_.Clear();
  }

  // Writes <id>.json.qlfen whose up section creates table t<id> and whose
  // down section drops it, as stored SQL.
  std::string AddSql(const std::string& id) {
    Migration m;
    m.ID = id;
    m.Up.Sql = "CREATE TABLE t" + id + " (a INT)";
    m.Down.Sql = "DROP TABLE t" + id;
    return Write(m);
  }
  std::string Write(const Migration& m) { return Write(m.ID, EncodeJson(m)); }
  std::string Write(const std::string& name, const std::string& json) {
    dir_.Write(name + ".json.qlfen", json);
    return Path(name);
  }
  std::string Path(const std::string& name) const {
    return config_.MigrationDirectory + name + ".json.qlfen";
  }

  // One action on a fresh Runner (with safety_ and shape_), as the command
  // line runs it: `argArray` the action word and its operands.
  Status Act(const std::vector<std::string>& argArray) {
    console_.Clear();
    RunnerFor run(config_, db_->password(), catalogue_, console_.console(),
                  safety_, shape_);
    const std::string& action = argArray.front();
    const std::vector<std::string> words(argArray.begin() + 1, argArray.end());
    if (action == "redo" || action == "r") return run.runner.Redo(words);
    if (action == "d" || action == "down") return run.runner.Down(words);
    return run.runner.Up(words);
  }
  void ActOk(const std::vector<std::string>& argArray) {
    Status s = Act(argArray);
    ASSERT_TRUE(s.ok()) << s.message() << "\n" << console_.out();
  }

  Versions Recorded() {
    return db_->Column(
        "SELECT version FROM schema_migrations ORDER BY version");
  }
  // The SQL line the dialect prints before running `sql`.
  std::string Stmt(const std::string& sql) const {
    return StatementPrefix(GetParam()) + sql + "\n";
  }
  // The SHA-256 of the migration file <name>.json.qlfen as it is now.
  std::string FileChecksum(const std::string& name) const {
    return Sha256Hex(dir_.Read(name + ".json.qlfen")).value();
  }
  // The printed line of the checksum row that recording (up) or removing
  // (down) version `id` of file <id>.json.qlfen writes.
  std::string ChecksumRow(bool up, const std::string& id) const {
    const bool my = GetParam() == Server::kMariaDb;
    const std::string q = my ? "`" : "\"";
    auto n = [&q](const std::string& name) { return q + name + q; };
    const std::string table = n("schema_migrations_checksums");
    if (!up) {
      return Stmt("DELETE FROM " + table + " WHERE " + n("version") + " = '" +
                  id + "'");
    }
    if (GetParam() == Server::kSqlite) {
      return Stmt("INSERT OR REPLACE INTO " + table +
                  " (\"version\", "
                  "\"checksum\", \"applied_at\") VALUES ('" +
                  id + "', '" + FileChecksum(id) + "', CURRENT_TIMESTAMP)");
    }
    std::string upsert =
        my ? " ON DUPLICATE KEY UPDATE `checksum` = VALUES(`checksum`), "
             "`applied_at` = VALUES(`applied_at`)"
           : " ON CONFLICT (\"version\") DO UPDATE SET \"checksum\" = "
             "excluded.\"checksum\", \"applied_at\" = excluded.\"applied_at\"";
    return Stmt("INSERT INTO " + table + " (" + n("version") + ", " +
                n("checksum") + ", " + n("applied_at") + ") VALUES ('" + id +
                "', '" + FileChecksum(id) + "', CURRENT_TIMESTAMP)" + upsert);
  }

  // The lines of applying or reversing AddSql(id).
  std::string AppliedUp(const std::string& id) {
    return Running(Path(id)) + Executing(id) +
           Stmt("CREATE TABLE t" + id + " (a INT)") + Migrated(Path(id), "UP");
  }
  std::string AppliedDown(const std::string& id) {
    return Running(Path(id)) + Executing(id) + Stmt("DROP TABLE t" + id) +
           Migrated(Path(id), "DOWN");
  }
  std::string Skipped(const std::string& id) {
    return Running(Path(id)) + Migrated(Path(id), "UP");
  }

  TempDir dir_;
  Catalogue catalogue_;
  CapturedConsole console_;
  Config config_;
  RunSafety safety_;
  PassShape shape_;
};

}  // namespace quillfen::runner_testing

#endif  // QUILLFEN_RUNNER_RUNNER_TEST_FIXTURE_H_
