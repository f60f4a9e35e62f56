#include "testing/clear_text_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quillfen::testing {
namespace {

// Capability bits of the protocol's greeting. CLIENT_SSL (0x800) is the one
// left out.
constexpr std::uint32_t kLongPassword = 0x1;
constexpr std::uint32_t kLongFlag = 0x4;
constexpr std::uint32_t kConnectWithDb = 0x8;
constexpr std::uint32_t kProtocol41 = 0x200;
constexpr std::uint32_t kTransactions = 0x2000;
constexpr std::uint32_t kSecureConnection = 0x8000;
constexpr std::uint32_t kMultiStatements = 0x10000;
constexpr std::uint32_t kMultiResults = 0x20000;
constexpr std::uint32_t kPluginAuth = 0x80000;
constexpr std::uint32_t kCapabilities =
    kLongPassword | kLongFlag | kConnectWithDb | kProtocol41 | kTransactions |
    kSecureConnection | kMultiStatements | kMultiResults;
// A reply to the greeting of exactly this size is a request to start TLS
// (capabilities, packet size, character set and filler, nothing more).
constexpr size_t kTlsRequestSize = 32;
constexpr int kWaitMs = 3000;

void AppendLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool SendPacket(int fd, std::uint8_t sequence, const std::string& payload) {
  std::string packet;
  AppendLe(packet, static_cast<std::uint32_t>(payload.size()), 3);
  packet.push_back(static_cast<char>(sequence));
  packet += payload;
  size_t sent = 0;
  while (sent < packet.size()) {
    ssize_t n =
        send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads `size` bytes, waiting at most kWaitMs for each part; appends them to
// `all` as they come. False when the client closed, went quiet or failed.
bool ReadExactly(int fd, size_t size, std::string& into, std::string& all) {
  into.clear();
  while (into.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    char buffer[4096];
    const size_t want = std::min(sizeof buffer, size - into.size());
    ssize_t n = recv(fd, buffer, want, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    all.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The payload of the client's next packet, or nullopt.
std::optional<std::string> ReadPacket(int fd, std::string& all) {
  std::string header;
  if (!ReadExactly(fd, 4, header, all)) return std::nullopt;
  const size_t size = static_cast<unsigned char>(header[0]) |
                      static_cast<unsigned char>(header[1]) << 8 |
                      static_cast<unsigned char>(header[2]) << 16;
  std::string payload;
  if (!ReadExactly(fd, size, payload, all)) return std::nullopt;
  return payload;
}

std::string Greeting(bool login_methods) {
  const std::uint32_t capabilities =
      kCapabilities | (login_methods ? kPluginAuth : 0);
  const std::string scramble = "abcdefghijklmnopqrst";  // 20 bytes
  std::string g;
  g.push_back(10);  // protocol version
  g += "5.5.5-10.11.0-fake";
  g.push_back('\0');
  AppendLe(g, 7, 4);  // connection id
  g += scramble.substr(0, 8);
  g.push_back('\0');
  AppendLe(g, capabilities & 0xFFFF, 2);
  g.push_back(45);    // utf8mb4
  AppendLe(g, 2, 2);  // autocommit
  AppendLe(g, capabilities >> 16, 2);
  g.push_back(login_methods ? static_cast<char>(scramble.size() + 1) : 0);
  g.append(10, '\0');
  g += scramble.substr(8);
  g.push_back('\0');
  if (login_methods) {
    g += "mysql_native_password";
    g.push_back('\0');
  }
  return g;
}

std::string AuthSwitchToClearText() {
  std::string s;
  s.push_back(static_cast<char>(0xFE));
  s += "mysql_clear_password";
  s.push_back('\0');
  return s;
}

std::string AccessDenied() {
  std::string e;
  e.push_back(static_cast<char>(0xFF));
  AppendLe(e, 1045, 2);
  e += "#28000Access denied (a test's stand-in server)";
  return e;
}

}  // namespace

ClearTextServer::ClearTextServer(std::string password, bool login_methods)
    : password_(std::move(password)), login_methods_(login_methods) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    status_ = Status::Runtime(std::string("socket: ") + std::strerror(errno));
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    status_ = Status::Runtime(std::string("listening on 127.0.0.1: ") +
                              std::strerror(errno));
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ClearTextServer::~ClearTextServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

ClearTextServer::Seen ClearTextServer::seen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

void ClearTextServer::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++seen_.connections;
    }
    Converse(client);
    close(client);
  }
}

void ClearTextServer::Converse(int client) {
  std::string all;
  if (!SendPacket(client, 0, Greeting(login_methods_))) return;
  std::optional<std::string> reply = ReadPacket(client, all);
  const bool login = reply.has_value() && reply->size() > kTlsRequestSize;
  Note(all, login);
  if (!login) return;
  if (!SendPacket(client, 2, AuthSwitchToClearText())) return;
  std::optional<std::string> answer = ReadPacket(client, all);
  Note(all, false);
  if (answer.has_value()) SendPacket(client, 4, AccessDenied());
}

void ClearTextServer::Note(const std::string& received, bool login) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (login) ++seen_.logins;
  if (!password_.empty() && received.find(password_) != std::string::npos) {
    seen_.password_arrived = true;
  }
}

}  // namespace quillfen::testing
