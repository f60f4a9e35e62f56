// A database of its own for one test, on the SQLite, MariaDB or PostgreSQL
// test server named by a ServerSettings:
//   SQLite: a file "scratch.sqlite3" in a fresh temp dir (the file itself
//           appears on first connection); the dir goes with the object.
//   MariaDB, PostgreSQL: a freshly created, uniquely named database
//           ("qf_scratch_<pid>_<n>_<random>"), dropped in the destructor
//           (PostgreSQL: with FORCE, so connections still open do not keep
//           it alive).
// Besides the settings and a ready Config it offers schema probes that read
// the server's catalogue, so tests can check what statements did.
//
//   QF_SCRATCH_DATABASE(db, Server::kPostgres);
//   Config c = db.config();          // DbType, host, port, user... filled
//   EXPECT_TRUE(db.HasTable("users"));
#ifndef QUILLFEN_TESTING_SCRATCH_DATABASE_H_
#define QUILLFEN_TESTING_SCRATCH_DATABASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/secret.h"
#include "common/status.h"
#include "dbclient/connection.h"
#include "testing/server_settings.h"
#include "testing/temp_dir.h"

namespace quillfen::testing {

class ScratchDatabase {
 public:
  // Creates the scratch database; check status() before use.
  explicit ScratchDatabase(const ServerSettings& server);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  // Why the scratch database could not be created; OK when it was.
  const Status& status() const { return status_; }

  // The server's settings with `database` naming the scratch database (for
  // SQLite the file path).
  const ServerSettings& settings() const { return settings_; }
  // The built-in default settings with DbType, DbHostname, DbPort,
  // DbUsername and DbName pointing at the scratch database (for SQLite
  // host, port and user are empty), and the password that goes with them.
  Config config() const;
  Secret password() const;
  // A new connection to the scratch database.
  Result<std::unique_ptr<Connection>> Connect() const;

  // Schema probes on the scratch database, through a probe connection kept
  // open for the object's life (opened on first use). Table, column and
  // index names are compared exactly. A failing probe query counts as
  // "absent" and adds a test failure.
  bool HasTable(const std::string& table);
  bool HasColumn(const std::string& table, const std::string& column);
  // True when an index of that name exists (on any table of the database).
  bool HasIndex(const std::string& index);
  // The columns of an index in index order; empty when there is none.
  std::vector<std::string> IndexColumns(const std::string& index);
  // First column of every row of `sql` on the probe connection; a failure
  // adds a test failure and gives an empty list.
  std::vector<std::string> Column(const std::string& sql);

 private:
  Connection* Probe();

  ServerSettings settings_;
  std::string admin_database_;    // where the scratch database was created
  std::unique_ptr<TempDir> dir_;  // SQLite only
  std::unique_ptr<Connection> probe_;
  Status status_;
};

// A test run on each server (the parameter) with a scratch database of its
// own in `db_`, created in SetUp: the test is skipped, or fails where the
// servers are required, when the server is not configured.
class ScratchDatabaseTest : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override;

  std::unique_ptr<ScratchDatabase> db_;
};

// Opens a connection for settings `s` (by s.server); `read_only` as
// ConnectParams::read_only (a PostgreSQL standby takes only such a one).
Result<std::unique_ptr<Connection>> ConnectTo(const ServerSettings& s,
                                              bool read_only = false);

// In a test body: requires the server (QF_REQUIRE_SERVER) and binds `var` to
// a scratch database on it, failing the test when it cannot be created.
#define QF_SCRATCH_DATABASE(var, server)                  \
  QF_REQUIRE_SERVER(var##_server, server);                \
  ::quillfen::testing::ScratchDatabase var(var##_server); \
  ASSERT_TRUE(var.status().ok()) << var.status().message()

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_SCRATCH_DATABASE_H_
