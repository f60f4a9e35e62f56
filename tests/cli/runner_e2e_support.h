// Shared by the end-to-end tests of the runner actions: the status-line
// texts, migration files in the JSON form, and a fixture that points the
// built binary at a scratch database (the test parameter) from a temp
// working directory, in the foreground or in the background.
#ifndef QUILLFEN_TESTS_CLI_RUNNER_E2E_SUPPORT_H_
#define QUILLFEN_TESTS_CLI_RUNNER_E2E_SUPPORT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/binary_runner.h"
#include "testing/scratch_database.h"
#include "testing/server_settings.h"
#include "testing/temp_dir.h"

namespace quillfen::e2e {

using ::quillfen::testing::RunOptions;
using ::quillfen::testing::RunOutput;
using ::quillfen::testing::RunQuillfen;
using ::quillfen::testing::ScratchDatabase;
using ::quillfen::testing::Server;
using ::quillfen::testing::TempDir;
using Versions = std::vector<std::string>;

// How many times `piece` occurs in `text`, without overlaps.
inline size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

inline const std::string kEsc = "\x1b";
inline std::string Frame(const std::string& colour, const std::string& label,
                         const std::string& msg) {
  return kEsc + "[97m[" + kEsc + "[" + colour + "m" + label + kEsc + "[97m] " +
         msg + kEsc + "[0m";
}
inline std::string Info(const std::string& m) {
  return Frame("0;36", "INFO", m) + "\n";
}
inline std::string Error(const std::string& m) {
  return Frame("31", "ERROR", m) + "\n";
}
inline std::string Done() { return Frame("32", "DONE", "Completed.") + "\n"; }
inline std::string Success(const std::string& m) {
  return Frame("32", "SUCCESS", m) + "\n";
}
inline std::string RunningPiece(const std::string& path) {
  return kEsc + "[97m[" + kEsc + "[33mRUNNING" + kEsc + "[97m] " + path + kEsc +
         "[0m - ";
}

// The JSON form of a migration whose sections hold stored SQL.
inline std::string MigrationJson(const std::string& id, const std::string& up,
                                 const std::string& down) {
  return "{\n   \"id\": \"" + id + "\",\n   \"up\": {\n     \"sql\": \"" + up +
         "\"\n   },\n   \"down\": {\n     \"sql\": \"" + down + "\"\n   }\n }";
}

// True when `output` says its run lost the table lock and stopped before
// migration `version`: at that migration's fence, or at the renewal of
// the lock before it.
inline bool StoppedBefore(const std::string& output,
                          const std::string& version) {
  return output.find(": " + version + " not applied, not recorded") !=
             std::string::npos ||
         output.find("stopping before the next migration") != std::string::npos;
}

inline std::string Prefix(Server s) {
  return ::quillfen::testing::StatementPrefix(s);
}

class DatabaseE2eTest : public ::quillfen::testing::ScratchDatabaseTest {
 protected:
  // Flags that point the binary at the scratch database.
  std::vector<std::string> Target(const std::string& port_override = "") const {
    const auto& s = db_->settings();
    if (s.server == Server::kSqlite)
      return {"-dbType=sqlite3", "-d", s.database};
    return {"-dbType=" + s.db_type,
            "-h",
            s.host,
            "-port=" + (port_override.empty() ? s.port : port_override),
            "-u",
            s.user,
            "-d",
            s.database,
            "-p"};
  }
  // The whole argument list (argument 0 excluded) for `action`, which may
  // start with further flags.
  std::vector<std::string> Args(const std::vector<std::string>& action,
                                const std::string& port_override = "") const {
    std::vector<std::string> args = Target(port_override);
    args.insert(args.end(), action.begin(), action.end());
    return args;
  }
  // Standard input: the password for the prompt of the servers.
  std::string Input() const { return db_->settings().password + "\n"; }
  RunOutput Quillfen(const std::vector<std::string>& action,
                     const std::string& port_override = "") {
    RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = Input();
    return RunQuillfen(Args(action, port_override), options);
  }
  // What standard output starts with: the password prompt for the servers.
  std::string Prompt() const {
    return GetParam() == Server::kSqlite ? "" : "Enter DB Password : ";
  }
  Versions Recorded() {
    return db_->Column(
        "SELECT version FROM schema_migrations ORDER BY version");
  }

  TempDir dir_;
};

}  // namespace quillfen::e2e

#endif  // QUILLFEN_TESTS_CLI_RUNNER_E2E_SUPPORT_H_
