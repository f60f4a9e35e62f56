#include "session/mysql/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/hash.h"
#include "dbclient/address.h"
#include "sql/mysql_script.h"

namespace quillfen {
namespace {

// The longest lock name MySQL accepts.
constexpr size_t kMaxLockName = 64;

std::string TryRunLock(const LockNames& n) {
  return "SELECT GET_LOCK(" +
         n.writer.Literal(
             MySQLStruct::RunLockName(n.database, n.history_table)) +
         ", 0)";
}

std::string ReleaseRunLock(const LockNames& n) {
  return "SELECT RELEASE_LOCK(" +
         n.writer.Literal(
             MySQLStruct::RunLockName(n.database, n.history_table)) +
         ")";
}

std::string LockDescription(const LockNames& n) {
  return "the MySQL lock \"" +
         MySQLStruct::RunLockName(n.database, n.history_table) + "\"";
}

// Schema changes commit at once: no BEGIN, so no transaction and no pass
// in one; a text of several statements runs them in order, each committed
// on its own, and stops at the first failure, the history and checksum rows
// in a transaction of their own after the last (section_batch.cc).
const SessionTraits kTraits{
    .db_type = DbType::kMySQL,
    .begin = "",
    .batches_statements = true,
    .divide_stored_sql = sql::DivideMySqlScript,
    .connection_id_query = "SELECT CONNECTION_ID()",
    .try_run_lock = TryRunLock,
    .release_run_lock = ReleaseRunLock,
    .run_lock_description = LockDescription,
    .write_lock_description = LockDescription,
    .inspector = NewMySqlInspector,
};

}  // namespace

MySQLStruct::MySQLStruct(const Catalogue& catalogue, Console& console)
    : SqlSession(kTraits, catalogue, console) {}

ConnectParams MySQLStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = SplitHostPort(c.DbHostname);
  ConnectParams p;
  p.host = host;
  p.port = host_port.empty() ? c.DbPort : host_port;
  p.user = c.DbUsername;
  p.database = c.DbName;
  p.ssl_mode = c.SslMode;
  p.ssl_root_cert = c.SslRootCert;
  return p;
}

Result<std::unique_ptr<Connection>> MySQLStruct::Open(
    const Config& c, const Secret& password, bool read_only,
    int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.password = password.c_str();
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  return OpenMariaDb(p);
}

std::string MySQLStruct::RunLockName(const std::string& db,
                                     const std::string& table) {
  std::string name = "quillfen:" + db + ":" + table;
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

std::string MySQLStruct::Address(const Config& c) const {
  const ConnectParams p = ConnectParamsFor(c);
  return (p.host.empty() ? "localhost" : p.host) + ":" +
         (p.port.empty() ? std::string(FactsOf(DbType::kMySQL).standard_port)
                         : p.port);
}

// A server without Galera knows no such variable, and one built with it
// but not in a cluster says 0.
Result<bool> MySQLStruct::ReplicatesWrites() {
  if (galera_) return *galera_;
  if (connection() == nullptr) return NotConnected();
  FailureKind failure = FailureKind::kNone;
  Result<std::vector<std::string>> on =
      connection()->QueryColumn("SELECT @@wsrep_on", &failure);
  if (!on.ok()) {
    if (failure != FailureKind::kUnknownVariable) return on.status();
    galera_ = false;
  } else {
    galera_ = !on->empty() && (on->front() == "1" || on->front() == "ON");
  }
  return *galera_;
}

// Each history read waits until the node has applied every write the
// cluster committed before it, so a run sees what a run through another
// node just recorded; a wait that times out is an error, never a stale
// answer. The session's own value is restored after.
Status MySQLStruct::ReadAfterPeers(
    const std::function<Status(FailureKind*)>& read) {
  QF_ASSIGN_OR_RETURN(bool galera, ReplicatesWrites());
  FailureKind failure = FailureKind::kNone;
  if (!galera) return read(&failure);
  QF_ASSIGN_OR_RETURN(std::optional<std::string> before,
                      connection()->QueryValue("SELECT @@wsrep_sync_wait"));
  const long saved = std::strtol(before.value_or("0").c_str(), nullptr, 10);
  // Every value with the lowest bit set waits before reads already.
  const bool waits = saved % 2 == 1;
  if (!waits) {
    QF_RETURN_IF_ERROR(
        connection()->Execute("SET SESSION wsrep_sync_wait = 1").status);
  }
  Status result = read(&failure);
  // The server reports a sync wait that ran out as a lock wait timeout.
  if (failure == FailureKind::kWaitTimeout) {
    result = Status(result.kind(),
                    "this cluster node did not catch up with the cluster in "
                    "time for the history read (wsrep_sync_wait): it may be "
                    "losing quorum or far behind; try again, or run against "
                    "another node (" +
                        result.message() + ")");
  }
  if (!waits) {
    Status restored =
        connection()
            ->Execute("SET SESSION wsrep_sync_wait = " + std::to_string(saved))
            .status;
    if (result.ok() && !restored.ok()) return restored;
  }
  return result;
}

// A row that a run through another node has just released may not be gone
// here yet: the read of the table lock's row waits as history reads do.
Result<std::string> MySQLStruct::LockReadPrefix() {
  QF_ASSIGN_OR_RETURN(bool galera, ReplicatesWrites());
  return std::string(galera ? "SET STATEMENT wsrep_sync_wait = 1 FOR " : "");
}

std::string MySQLStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM information_schema.table_constraints WHERE "
         "table_schema = DATABASE() AND table_name = " +
         writer().Literal(historyTable()) +
         " AND constraint_type = 'PRIMARY KEY'";
}

Result<bool> MySQLStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(
      std::vector<std::string> names,
      connection()->QueryColumn(
          "SELECT table_name FROM information_schema.tables WHERE "
          "table_schema = DATABASE() AND table_name = " +
          writer().Literal(table)));
  return std::find(names.begin(), names.end(), table) != names.end();
}

}  // namespace quillfen
