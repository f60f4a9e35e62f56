// One more throwaway MariaDB or PostgreSQL server, WITHOUT TLS, for tests
// that need a server which comes up after the client waiting for it, or one
// that offers no TLS: `scripts/db_servers.sh start-one KIND DIR PORT` in a
// fresh directory under /tmp, stopped with `db_servers.sh stop DIR` when the
// object goes. Its user, password and database are those of the test
// servers (the script's). Starting one takes about a second.
//
//   const int port = FreeLoopbackPort();
//   ... start a client that waits for 127.0.0.1:port ...
//   ExtraServer extra(script, Server::kPostgres, port);
//   ASSERT_TRUE(extra.status().ok()) << extra.status().message();
#ifndef QUILLFEN_TESTING_EXTRA_SERVER_H_
#define QUILLFEN_TESTING_EXTRA_SERVER_H_

#include <map>
#include <string>

#include "common/status.h"
#include "testing/server_settings.h"

namespace quillfen::testing {

// A port of 127.0.0.1 that nothing is bound to, below the range the system
// gives outgoing connections when there is room there (so that no client's
// own socket takes it meanwhile); 0 when none was found.
int FreeLoopbackPort();

// The variables of an env file as db_servers.sh writes it (lines
// `export NAME='value'`, values quoted for the shell); empty when the file
// cannot be read.
std::map<std::string, std::string> ReadEnvFile(const std::string& path);

class ExtraServer {
 public:
  // Starts a server of kind `server` (kMariaDb or kPostgres) on `port` with
  // the script at `script` (db_servers.sh) and returns once it accepts the
  // test user; check status().
  ExtraServer(const std::string& script, Server server, int port);
  // Stops the server; a failing stop adds a test failure.
  ~ExtraServer();
  ExtraServer(const ExtraServer&) = delete;
  ExtraServer& operator=(const ExtraServer&) = delete;

  // Stops the server and starts it again on the same port with its data
  // (`db_servers.sh restart`); OK once it accepts connections again, else
  // (kRuntime) the script's output.
  Status Restart();
  // OK once started; else (kRuntime) the script's output.
  const Status& status() const { return status_; }
  // The server's settings, from the env file the script wrote.
  const ServerSettings& settings() const { return settings_; }

 private:
  std::string script_;
  std::string dir_;  // the script's state directory; "" when none
  ServerSettings settings_;
  Status status_;
};

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_EXTRA_SERVER_H_
