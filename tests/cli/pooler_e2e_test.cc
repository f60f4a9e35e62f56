// A run through a connection pooler in transaction mode (Debian's
// pgbouncer, started here on a free loopback port in front of the test
// PostgreSQL): the session lock would not hold there, so it is refused;
// the table lock works.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"
#include "testing/extra_server.h"

namespace quillfen::e2e {
namespace {

// pgbouncer in transaction mode, handing out its idle server connections in
// turn, in front of server `s`; stopped (by its PID) when the object goes.
class Pooler {
 public:
  explicit Pooler(const testing::ServerSettings& s)
      : port_(testing::FreeLoopbackPort()) {
    char dir[] = "/tmp/quillfen-pgb-XXXXXX";
    if (mkdtemp(dir) == nullptr || port_ == 0) return;
    dir_ = dir;
    chmod(dir, 0755);
    std::ofstream(dir_ + "/pgbouncer.ini")
        << "[databases]\n* = host=" << s.host << " port=" << s.port
        << "\n[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " << port_
        << "\nauth_type = trust\nauth_file = " << dir_
        << "/userlist.txt\npool_mode = transaction\nserver_round_robin = 1\n"
           "default_pool_size = 3\nlogfile = "
        << dir_ << "/pgbouncer.log\nunix_socket_dir =\n";
    std::ofstream(dir_ + "/userlist.txt")
        << "\"" << s.user << "\" \"" << s.password << "\"\n";
    // pgbouncer will not run as root: it runs as the server's user then.
    const passwd* postgres = geteuid() == 0 ? getpwnam("postgres") : nullptr;
    if (postgres != nullptr) {
      for (const char* f : {"", "/pgbouncer.ini", "/userlist.txt"}) {
        if (chown((dir_ + f).c_str(), postgres->pw_uid, postgres->pw_gid) != 0)
          return;
      }
    }
    pid_ = fork();
    if (pid_ == 0) {
      const std::string ini = dir_ + "/pgbouncer.ini";
      std::vector<const char*> argv = {"pgbouncer"};
      if (postgres != nullptr) argv.insert(argv.end(), {"-u", "postgres"});
      argv.push_back(ini.c_str());
      argv.push_back(nullptr);
      execvp("pgbouncer", const_cast<char* const*>(argv.data()));
      execv("/usr/sbin/pgbouncer", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
  }
  ~Pooler() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  Pooler(const Pooler&) = delete;
  Pooler& operator=(const Pooler&) = delete;

  int port() const { return port_; }
  bool started() const { return pid_ > 0; }

 private:
  int port_;
  std::string dir_;
  pid_t pid_ = -1;
};

class PoolerE2eTest : public DatabaseE2eTest {};

INSTANTIATE_TEST_SUITE_P(Postgres, PoolerE2eTest,
                         ::testing::Values(Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(PoolerE2eTest, SessionLockIsRefusedThroughTransactionPooling) {
  Pooler pooler(db_->settings());
  ASSERT_TRUE(pooler.started());
  testing::ServerSettings through = db_->settings();
  through.port = std::to_string(pooler.port());
  // Until it accepts; then three sessions at once, so that it keeps three
  // server connections and hands them out in turn.
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = testing::ConnectTo(through).ok();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up);
  std::vector<std::thread> warm;
  for (int i = 0; i < 3; ++i) {
    warm.emplace_back([&through] {
      Result<std::unique_ptr<Connection>> c = testing::ConnectTo(through);
      if (c.ok()) (*c)->Execute("SELECT pg_sleep(0.3)");
    });
  }
  for (std::thread& t : warm) t.join();

  dir_.Write("1.json.qlfen",
             MigrationJson("1", "CREATE TABLE t (a INT)", "DROP TABLE t"));
  const std::string port = through.port;
  RunOutput refused = Quillfen({"-autoCreate", "up"}, port);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(
      (refused.out + refused.err)
          .find("a connection pooler in transaction mode is in between, and "
                "the run lock, a session advisory lock, would stay with a "
                "process this run no longer talks to and keep no other run "
                "out. Connect to the server directly (or through the pooler "
                "in session mode), or use -lockMode=table."),
      std::string::npos)
      << refused.out << refused.err;
  EXPECT_FALSE(db_->HasTable("t"));

  RunOutput table = Quillfen({"-lockMode=table", "-autoCreate", "up"}, port);
  EXPECT_EQ(table.exit_code, 0) << table.out << table.err;
  EXPECT_TRUE(db_->HasTable("t"));
  // Connected directly, the session lock serves.
  RunOutput direct = Quillfen({"down"});
  EXPECT_EQ(direct.exit_code, 0) << direct.out << direct.err;
}

}  // namespace
}  // namespace quillfen::e2e
