/*
 * Connects to MySQL or MariaDB and builds the SQL text for the run lock and the table lookup.
 * Settings pass through ConnectParamsFor both for connecting and for the address text, so the two
 * agree on host and port. The lock name is computed afresh for the take, release and description
 * texts, so the database and history table names must not change while the lock is held.
 */
#include "dialect/mysql/dialect.h"

#include <algorithm>
#include <cstdio>

#include "common/hash.h"
#include "dbclient/address.h"
#include "platform/secrets.h"
#include "sql/quoting.h"

namespace quillfen {
namespace {

// The longest lock name MySQL accepts.
constexpr size_t kMaxLockName = 64;

}  // namespace

MySQLStruct::MySQLStruct(const Catalogue& catalogue, Console& console)
    : SqlSession({"MySQL---", DbType::kMySQL, "MySQL"}, catalogue, console) {}

ConnectParams MySQLStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = SplitHostPort(c.DbHostname);
  ConnectParams p;
  p.host = host;
  p.port = host_port.empty() ? c.DbPort : host_port;
  p.user = c.DbUsername;
  p.password = c.DbPassword;
  p.database = c.DbName;
  p.ssl_mode = c.SslMode;
  p.ssl_root_cert = c.SslRootCert;
  return p;
}

Result<std::unique_ptr<Connection>> MySQLStruct::Open(
    const Config& c, bool read_only, int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  Result<std::unique_ptr<Connection>> opened = OpenMariaDb(p);
  // The wipe covers the local copy of the password and runs whether or not the connection opened,
  // which is why the result is held in a variable first.
  WipeSecret(p.password);
  return opened;
}

std::string MySQLStruct::RunLockName(const std::string& db,
                                     const std::string& table) {
  std::string name = "quillfen:" + db + ":" + table;
  // A colon inside a name would let different pairs share a lock: "a:b" with "c" and "a" with
  // "b:c" both give "quillfen:a:b:c".
  if (name.size() <= kMaxLockName && db.find(':') == std::string::npos &&
      table.find(':') == std::string::npos) {
    return name;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(
                    Fnv1a64(db + std::string(1, '\0') + table)));
  return "quillfen:" + std::string(hex);
}

std::string MySQLStruct::TryRunLockQuery() const {
  return "SELECT GET_LOCK(" +
         writer().Literal(RunLockName(settings().DbName, historyTable())) +
         ", 0)";
}

std::string MySQLStruct::UnlockRunQuery() const {
  return "SELECT RELEASE_LOCK(" +
         writer().Literal(RunLockName(settings().DbName, historyTable())) + ")";
}

std::string MySQLStruct::Address(const Config& c) const {
  const ConnectParams p = ConnectParamsFor(c);
  return (p.host.empty() ? "localhost" : p.host) + ":" +
         (p.port.empty() ? "3306" : p.port);
}

std::string MySQLStruct::LockDescription() const {
  return "the MySQL lock \"" + RunLockName(settings().DbName, historyTable()) +
         "\"";
}

Result<bool> MySQLStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::vector<std::string>> names = connection()->QueryColumn(
      "SELECT table_name FROM information_schema.tables WHERE "
      "table_schema = DATABASE() AND table_name = " +
      writer().Literal(table));
  if (!names.ok()) return names.status();
  // MySQL's own comparison may ignore case, so the rows are compared again byte for byte: a table
  // Users does not count as users.
  return std::find(names->begin(), names->end(), table) != names->end();
}

}  // namespace quillfen
