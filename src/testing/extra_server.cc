#include "testing/extra_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "testing/binary_runner.h"

namespace quillfen::testing {
namespace {

// True when a socket of ours can be bound to 127.0.0.1:`port`, so that
// nothing else is bound there (or listening on all addresses).
bool CanBind(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound =
      bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return bound;
}

// A word as the shell reads it: 'single-quoted' runs and backslash escapes.
std::string ShellWord(const std::string& text) {
  // For example 'it'\''s' gives it's: a quoted run, an escaped quote, a second quoted run. An
  // unclosed quote takes the rest of the text, and a backslash at the very end stands for itself.
  std::string word;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) return word + text.substr(i + 1);
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      word += text[i];
    }
  }
  return word;
}

std::string Output(const RunOutput& r) {
  return "exit status " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
}

}  // namespace

int FreeLoopbackPort() {
  int lo = 32768, hi = 60999;
  // When the file cannot be opened, the extractions leave the defaults above in place.
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lo >> hi;
  int min = 10000, max = 65535;
  // At least 1001 ports must remain on the chosen side: the default lo of 32768 gives 10000 to
  // 32767, while lo 1024 with hi 60999 gives 61000 to 65535. With too little room on both sides
  // the whole span from 10000 up is used.
  if (lo > 11000) {
    max = lo - 1;
  } else if (hi < 64535) {
    min = hi + 1;
  }
  std::random_device rd;
  std::uniform_int_distribution<int> pick(min, max);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = pick(rd);
    if (CanBind(port)) return port;
  }
  return 0;
}

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> vars;
  std::ifstream in(path);
  const std::string kExport = "export ";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, kExport.size(), kExport) != 0) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first '=' ends the name, so a value may hold more of them; a repeated name keeps its
    // last value.
    vars[line.substr(kExport.size(), eq - kExport.size())] =
        ShellWord(line.substr(eq + 1));
  }
  return vars;
}

ExtraServer::ExtraServer(const std::string& script, Server server, int port)
    : script_(script) {
  settings_.server = server;
  if (server == Server::kSqlite) {
    status_ = Status::Runtime("SQLite has no server to start");
    return;
  }
  // Under /tmp, whatever TMPDIR says: the server users must reach it, and
  // the unix socket paths inside it must stay short.
  char tmpl[] = "/tmp/quillfen-extra-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    status_ = Status::Runtime("mkdtemp failed");
    return;
  }
  // Set before the script runs, so that the destructor calls stop even after a failed start.
  dir_ = tmpl;
  const char* kind = server == Server::kPostgres ? "postgres" : "mariadb";
  RunOutput r = RunBinary(
      "/bin/bash", {script_, "start-one", kind, dir_, std::to_string(port)});
  if (r.exit_code != 0) {
    status_ = Status::Runtime("db_servers.sh start-one failed: " + Output(r));
    return;
  }
  const std::map<std::string, std::string> vars = ReadEnvFile(dir_ + "/env");
  std::optional<ServerSettings> s =
      ServerFromVariables(server, [&vars](const std::string& name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
      });
  if (!s) {
    status_ = Status::Runtime("no settings in " + dir_ + "/env: " + Output(r));
    return;
  }
  settings_ = *s;
}

Status ExtraServer::Restart() {
  if (dir_.empty() || !status_.ok()) return status_;
  RunOutput r = RunBinary("/bin/bash", {script_, "restart", dir_});
  if (r.exit_code != 0) {
    return Status::Runtime("db_servers.sh restart failed: " + Output(r));
  }
  return Status::Ok();
}

ExtraServer::~ExtraServer() {
  if (dir_.empty()) return;
  RunOutput r = RunBinary("/bin/bash", {script_, "stop", dir_});
  if (r.exit_code != 0) {
    ADD_FAILURE() << "db_servers.sh stop " << dir_ << " failed: " << Output(r);
  }
}

}  // namespace quillfen::testing
