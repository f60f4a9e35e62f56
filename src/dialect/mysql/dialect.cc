/*
 * Opens MySQL or MariaDB connections and builds the SQL for the run lock, table lookups and
 * history reads. The lock queries and the lock's description all derive their name from
 * RunLockName, so the database and history table must not change while the lock is held. History
 * reads pass through WithSyncWait, which relies on the answer ReplicatesWrites caches in galera_.
 */
#include "dialect/mysql/dialect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
  WipeSecret(p.password);
  return opened;
}

std::string MySQLStruct::RunLockName(const std::string& db,
                                     const std::string& table) {
  std::string name = "quillfen:" + db + ":" + table;
  // The prefix and second colon take 10 characters, leaving 54 bytes for both names. A colon
  // inside a name would be ambiguous: "a:b" with "c" and "a" with "b:c" both spell
  // "quillfen:a:b:c".
  if (name.size() <= kMaxLockName && db.find(':') == std::string::npos &&
      table.find(':') == std::string::npos) {
    return name;
  }
  char hex[17];
  // The NUL keeps "ab" with "c" apart from "a" with "bc". The result has 25 characters and a
  // single colon, so it cannot equal a name of the plain form.
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(
                    Fnv1a64(db + std::string(1, '\0') + table)));
  return "quillfen:" + std::string(hex);
}

// The 0 is a timeout in seconds: a lock held by another session is reported at once, without
// waiting.
std::string MySQLStruct::TryRunLockQuery() const {
  return "SELECT GET_LOCK(" +
         writer().Literal(RunLockName(settings().DbName, historyTable())) +
         ", 0)";
}

// The server releases the lock only for the session that took it, so this must run on the
// connection that ran TryRunLockQuery.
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

Result<bool> MySQLStruct::ReplicatesWrites() {
  if (galera_) return *galera_;
  if (connection() == nullptr) return NotConnected();
  FailureKind failure = FailureKind::kNone;
  Result<std::vector<std::string>> on =
      connection()->QueryColumn("SELECT @@wsrep_on", &failure);
  if (!on.ok()) {
    // Only an unknown variable settles that there is no Galera. Other failures leave galera_
    // unset, so the next call asks again.
    if (failure != FailureKind::kUnknownVariable) return on.status();
    galera_ = false;
  } else {
    galera_ = !on->empty() && (on->front() == "1" || on->front() == "ON");
  }
  return *galera_;
}

template <typename Read>
auto MySQLStruct::WithSyncWait(Read read) -> decltype(read()) {
  Result<bool> galera = ReplicatesWrites();
  if (!galera.ok()) return galera.status();
  if (!*galera) return read();
  Result<std::optional<std::string>> before =
      connection()->QueryValue("SELECT @@wsrep_sync_wait");
  if (!before.ok()) return before.status();
  // The variable is a bit mask. A saved 6 is even, so it is replaced by 1 for the read and set
  // back to 6 after; a saved 3 already covers reads and stays untouched.
  const long saved = std::strtol(before->value_or("0").c_str(), nullptr, 10);
  // Every value with the lowest bit set waits before reads already.
  const bool waits = saved % 2 == 1;
  if (!waits) {
    QF_RETURN_IF_ERROR(
        connection()->Execute("SET SESSION wsrep_sync_wait = 1").status);
  }
  // The outcome is held, not returned, so the restore below also runs after a failed read.
  auto result = read();
  // The server reports a sync wait that ran out as a lock wait timeout.
  if (!result.ok() && result.status().reason().starts_with("ERROR 1205 ")) {
    result = Status(result.status().kind(),
                    "this cluster node did not catch up with the cluster in "
                    "time for the history read (wsrep_sync_wait): it may be "
                    "losing quorum or far behind; try again, or run against "
                    "another node (" +
                        result.status().message() + ")");
  }
  if (!waits) {
    Status restored =
        connection()
            ->Execute("SET SESSION wsrep_sync_wait = " + std::to_string(saved))
            .status;
    // A failed read keeps its own error; a failed restore is reported only when the read
    // succeeded, in place of its result.
    if (result.ok() && !restored.ok()) return restored;
  }
  return result;
}

Result<std::vector<std::string>> MySQLStruct::RecordedVersions() {
  // The qualified name calls the base version; without it the call would dispatch back here and
  // recurse.
  return WithSyncWait([this] { return SqlSession::RecordedVersions(); });
}

Result<std::map<std::string, std::string>> MySQLStruct::RecordedChecksums() {
  return WithSyncWait([this] { return SqlSession::RecordedChecksums(); });
}

Result<std::string> MySQLStruct::LockReadPrefix() {
  Result<bool> galera = ReplicatesWrites();
  if (!galera.ok()) return galera.status();
  // SET STATEMENT changes the variable for one statement only, so there is nothing to restore,
  // unlike in WithSyncWait.
  return std::string(*galera ? "SET STATEMENT wsrep_sync_wait = 1 FOR " : "");
}

std::string MySQLStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM information_schema.table_constraints WHERE "
         "table_schema = DATABASE() AND table_name = " +
         writer().Literal(historyTable()) +
         " AND constraint_type = 'PRIMARY KEY'";
}

Result<bool> MySQLStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::vector<std::string>> names = connection()->QueryColumn(
      "SELECT table_name FROM information_schema.tables WHERE "
      "table_schema = DATABASE() AND table_name = " +
      writer().Literal(table));
  if (!names.ok()) return names.status();
  // The server compares names by collation and may return "History" for "history"; only an exact
  // match counts.
  return std::find(names->begin(), names->end(), table) != names->end();
}

}  // namespace quillfen
