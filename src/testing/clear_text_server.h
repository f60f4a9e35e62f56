// A stand-in for a MySQL server that a man in the middle could be: it
// listens on 127.0.0.1, greets each client with a handshake that offers no
// TLS, and answers the client's reply with a request to switch to the
// clear-text password plugin (mysql_clear_password), then turns the login
// down. It keeps everything the clients sent, so a test can tell whether a
// client answered at all and whether its password arrived.
//
//   ClearTextServer fake("s3cret");
//   ASSERT_TRUE(fake.status().ok()) << fake.status().message();
//   ... connect a client to 127.0.0.1:fake.port() with password s3cret ...
//   EXPECT_FALSE(fake.seen().password_arrived);
#ifndef QUILLFEN_TESTING_CLEAR_TEXT_SERVER_H_
#define QUILLFEN_TESTING_CLEAR_TEXT_SERVER_H_

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "common/status.h"

namespace quillfen::testing {

class ClearTextServer {
 public:
  // What the clients did, over every connection so far.
  struct Seen {
    int connections = 0;  // accepted
    // Replies to the greeting carrying a user name (a login attempt, not a
    // request to start TLS).
    int logins = 0;
    // The password's bytes appeared in anything a client sent.
    bool password_arrived = false;
  };

  // Starts listening on a free port of 127.0.0.1 and serving on a thread
  // of its own; check status(). `password` is what it looks for. Without
  // `login_methods` the greeting is an old server's, which names no login
  // method (no CLIENT_PLUGIN_AUTH); it asks for clear text all the same.
  explicit ClearTextServer(std::string password, bool login_methods = true);
  // Stops serving and closes every socket.
  ~ClearTextServer();
  ClearTextServer(const ClearTextServer&) = delete;
  ClearTextServer& operator=(const ClearTextServer&) = delete;

  // OK once listening; else why not (kRuntime).
  const Status& status() const { return status_; }
  int port() const { return port_; }
  // Safe to call while a client is connected.
  Seen seen() const;

 private:
  void Serve();
  // One client, start to end.
  void Converse(int client);
  // Everything the client sent so far is `received`.
  void Note(const std::string& received, bool login);

  std::string password_;
  bool login_methods_;
  Status status_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Seen seen_;
  std::thread thread_;
};

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_CLEAR_TEXT_SERVER_H_
