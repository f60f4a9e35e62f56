// Shared by the end-to-end tests of dump, drift, verify and squash: the
// binary pointed at any scratch database (not only the fixture's), SQL
// that differs per database, and statements run beside the binary.
#ifndef QUILLFEN_TESTS_CLI_SCHEMA_E2E_SUPPORT_H_
#define QUILLFEN_TESTS_CLI_SCHEMA_E2E_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {

// One text per database.
struct PerDatabase {
  std::string sqlite, mariadb, postgres;
  const std::string& For(Server s) const {
    return s == Server::kSqlite    ? sqlite
           : s == Server::kMariaDb ? mariadb
                                   : postgres;
  }
};

class SchemaE2eTest : public DatabaseE2eTest {
 protected:
  // The binary on database `db` from directory `dir` (its migrations in
  // dir/m), with `action` (which may start with flags).
  RunOutput On(const ScratchDatabase& db, const TempDir& dir,
               const std::vector<std::string>& action) {
    const auto& s = db.settings();
    std::vector<std::string> args = {"-migDir=m"};
    if (s.server == Server::kSqlite) {
      args.insert(args.end(), {"-dbType=sqlite3", "-d", s.database});
    } else {
      args.insert(args.end(),
                  {"-dbType=" + s.db_type, "-h", s.host, "-port=" + s.port,
                   "-u", s.user, "-d", s.database, "-p"});
    }
    args.insert(args.end(), action.begin(), action.end());
    RunOptions options;
    options.cwd = dir.path();
    options.stdin_text = s.password + "\n";
    options.env = {"NO_COLOR=1"};
    return RunQuillfen(args, options);
  }
  RunOutput Run(const std::vector<std::string>& action) {
    return On(*db_, dir_, action);
  }
  // Runs `sql` (several statements may follow each other) on `db`.
  static void Exec(const ScratchDatabase& db, const std::string& sql) {
    auto c = db.Connect();
    ASSERT_TRUE(c.ok()) << c.status().message();
    Status s = (*c)->Execute(sql).status;
    ASSERT_TRUE(s.ok()) << sql << ": " << s.message();
  }
  // A new scratch database on the test's server.
  std::unique_ptr<ScratchDatabase> Another() {
    auto server = ::quillfen::testing::ServerFromEnv(GetParam());
    EXPECT_TRUE(server.has_value());
    auto db = std::make_unique<ScratchDatabase>(*server);
    EXPECT_TRUE(db->status().ok()) << db->status().message();
    return db;
  }
  // The migration file of `id` in dir/m, with SQL sections.
  static void Migration(const TempDir& dir, const std::string& id,
                        const std::string& up, const std::string& down) {
    dir.Write("m/" + id + ".json.qlfen", MigrationJson(id, up, down));
  }
  // Standard output without the [DONE] line at its end.
  static std::string WithoutDone(const std::string& out) {
    const std::string done = "[DONE] Completed.\n";
    return out.ends_with(done) ? out.substr(0, out.size() - done.size()) : out;
  }
};

}  // namespace quillfen::e2e

#endif  // QUILLFEN_TESTS_CLI_SCHEMA_E2E_SUPPORT_H_
