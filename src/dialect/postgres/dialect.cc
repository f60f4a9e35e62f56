/*
 * Opens PostgreSQL connections, optionally bound to one schema, and builds the SQL for locks,
 * schema creation and catalogue lookups. Advisory locks are numbered, so names are hashed into
 * keys: RunLockKey for the session-long run lock, CreateTableKey for the transaction-long locks
 * around creating schemas and tables. Open points search_path at the configured schema, which
 * lookups by bare name depend on, while OwnTableName names the schema outright.
 */
#include "dialect/postgres/dialect.h"

#include <string>
#include <vector>

#include "common/hash.h"
#include "dbclient/address.h"
#include "platform/secrets.h"
#include "sql/quoting.h"

namespace quillfen {

PostgresStruct::PostgresStruct(const Catalogue& catalogue, Console& console)
    : SqlSession({"Postgres---", DbType::kPostgres, "PostgreSQL"}, catalogue,
                 console) {}

ConnectParams PostgresStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = SplitHostPort(c.DbHostname);
  std::string port = host_port;
  // A DbPort of 3306 is treated as unset and becomes 5432. A port written in DbHostname is taken
  // as it stands, even 3306.
  if (port.empty())
    port = c.DbPort == "3306" || c.DbPort.empty() ? "5432" : c.DbPort;
  ConnectParams p;
  p.host = host;
  p.port = port;
  p.user = c.DbUsername;
  p.password = c.DbPassword;
  p.database = c.DbName;
  p.ssl_mode = c.SslMode;
  p.ssl_root_cert = c.SslRootCert;
  p.options = c.LibpqOptions;
  return p;
}

Result<std::unique_ptr<Connection>> PostgresStruct::Open(
    const Config& c, bool read_only, int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  Result<std::unique_ptr<Connection>> opened = OpenPostgres(p);
  WipeSecret(p.password);
  if (!opened.ok() || c.Schema.empty()) return opened;
  // The migrations' own names resolve in the schema alone: with public
  // after it, a table the schema lacks would be found, and changed, in
  // public. A schema that does not exist yet is no error here; the actions
  // that need it say so (PrepareSchema).
  Status set =
      (*opened)
          ->Execute("SET search_path TO " + sql::Quoted(c.Schema, "\""))
          .status;
  // Returning the error also destroys the connection `opened` owns, so no caller gets one with the
  // wrong search_path.
  if (!set.ok()) return set;
  return opened;
}

std::string PostgresStruct::OwnTableName(const std::string& table) const {
  if (settings().Schema.empty()) return sql::Quoted(table, quote());
  // Each part is quoted by itself: schema app and table history give "app"."history", while
  // quoting them together would name a single table with a dot in it.
  return sql::Quoted(settings().Schema, quote()) + "." +
         sql::Quoted(table, quote());
}

Status PostgresStruct::PrepareSchema(bool create) {
  const std::string& schema = settings().Schema;
  if (schema.empty()) return Status::Ok();
  if (connection() == nullptr) return NotConnected();
  const std::string exists =
      "SELECT 1 FROM pg_namespace WHERE nspname = " + writer().Literal(schema);
  Result<std::optional<std::string>> found = connection()->QueryValue(exists);
  if (!found.ok()) return found.status();
  // An existing schema ends the call here, before the lock is taken and whatever `create` says.
  if (found->has_value()) return Status::Ok();
  if (!create) {
    return Status(ErrorKind::kSettings,
                  "The schema \"" + schema +
                      "\" does not exist in database \"" + settings().DbName +
                      "\": -autoCreate creates it with the history tables.");
  }
  // Concurrent CREATE SCHEMAs of one name fail on the catalogue's unique
  // index, IF NOT EXISTS too: creators take turns, as for tables. The
  // caller's transaction holds the lock until it ends.
  const std::string lock =
      "SELECT pg_advisory_xact_lock(" +
      std::to_string(CreateTableKey(std::string(1, '\0') + schema)) + ")";
  // The hashed name starts with a NUL, which the names in CreateTableLockQuery do not, so a schema
  // and a table of one name get different key texts.
  QF_RETURN_IF_ERROR(connection()->Execute(lock).status);
  // The lookup above ran before the lock, so another creator may have finished in the meantime; IF
  // NOT EXISTS accepts that.
  QF_RETURN_IF_ERROR(connection()
                         ->Execute("CREATE SCHEMA IF NOT EXISTS " +
                                   sql::Quoted(schema, quote()))
                         .status);
  return Status::Ok();
}

// Hashes "quillfen", the database, the schema if set, and the table, separated by NULs. Programs
// must agree on this text to exclude each other. The cast to the signed type advisory locks take
// can make the key negative.
int64_t PostgresStruct::RunLockKey(const std::string& db,
                                   const std::string& table,
                                   const std::string& schema) {
  const std::string nul(1, '\0');
  // No name holds a NUL, so a key with a schema is never one without.
  const std::string in_schema = schema.empty() ? "" : schema + nul;
  return static_cast<int64_t>(
      Fnv1a64("quillfen" + nul + db + nul + in_schema + table));
}

// Session and transaction advisory locks share one key space; the "quillfen-create" prefix keeps
// these key texts distinct from those of RunLockKey.
int64_t PostgresStruct::CreateTableKey(const std::string& table) {
  return static_cast<int64_t>(
      Fnv1a64("quillfen-create" + std::string(1, '\0') + table));
}

std::string PostgresStruct::CreateTableLockQuery(
    const std::string& table) const {
  // Tables of one name in two schemas do not collide.
  const std::string& schema = settings().Schema;
  return "SELECT pg_advisory_xact_lock(" +
         std::to_string(CreateTableKey(
             schema.empty() ? table : schema + std::string(1, '\0') + table)) +
         ")";
}

int64_t PostgresStruct::SessionRunLockKey() const {
  return RunLockKey(settings().DbName, historyTable(), settings().Schema);
}

// Answers at once whether the lock was obtained. The lock belongs to the session and outlasts
// transactions, so UnlockRunQuery must run on the same connection.
std::string PostgresStruct::TryRunLockQuery() const {
  return "SELECT pg_try_advisory_lock(" + std::to_string(SessionRunLockKey()) +
         ")";
}

std::string PostgresStruct::UnlockRunQuery() const {
  return "SELECT pg_advisory_unlock(" + std::to_string(SessionRunLockKey()) +
         ")";
}

std::string PostgresStruct::Address(const Config& c) const {
  const ConnectParams p = ConnectParamsFor(c);
  // Lists pair up host by host ("a:5432,b:5433"); one port serves all.
  auto split = [](const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = list.find(',', start)) != list.npos;
         start = comma + 1) {
      items.push_back(list.substr(start, comma - start));
    }
    // The rest after the last comma is added even when empty, so a list has at least one item and
    // ports.back() below is valid.
    items.push_back(list.substr(start));
    return items;
  };
  const std::vector<std::string> hosts = split(p.host);
  const std::vector<std::string> ports = split(p.port);
  std::string text;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    // Hosts "a,b" with the single port 5433 give "a:5433,b:5433".
    const std::string& port = i < ports.size() ? ports[i] : ports.back();
    if (!text.empty()) text += ",";
    text += (hosts[i].empty() ? "localhost" : hosts[i]) + ":" +
            (port.empty() ? "5432" : port);
  }
  return text;
}

std::string PostgresStruct::LockDescription() const {
  const std::string& schema = settings().Schema;
  return "the PostgreSQL advisory lock " + std::to_string(SessionRunLockKey()) +
         " of database \"" + settings().DbName + "\"" +
         (schema.empty() ? "" : ", schema \"" + schema + "\"") +
         " (history table \"" + historyTable() + "\")";
}

// For a missing table to_regclass yields NULL, which matches no row, so the count is 0 and not an
// error.
std::string PostgresStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM pg_index WHERE indisprimary AND indrelid = "
         "to_regclass(" +
         writer().Literal(OwnTableName(historyTable())) + ")";
}

Result<bool> PostgresStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::optional<std::string>> oid = connection()->QueryValue(
      "SELECT to_regclass(" + writer().Literal(OwnTableName(table)) + ")");
  if (!oid.ok()) return oid.status();
  // to_regclass answers NULL for an unknown name instead of failing, so an absent table is false
  // and only a failed query is an error.
  return oid->has_value();
}

// Both names are quoted, which keeps their case, but carry no schema: they resolve through the
// search_path set in Open. An index that is not found gives an empty optional, not an error.
Result<std::optional<SqlSession::IndexOwner>> PostgresStruct::IndexOwnerOf(
    const std::string& index, const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::vector<std::vector<std::string>>> rows = connection()->QueryRows(
      "SELECT indrelid::regclass::text, indrelid = to_regclass(" +
      writer().Literal(sql::Quoted(table, quote())) +
      ") FROM pg_index WHERE indexrelid = to_regclass(" +
      writer().Literal(sql::Quoted(index, quote())) + ")");
  if (!rows.ok()) return rows.status();
  if (rows->empty() || rows->front().size() < 2) {
    return std::optional<IndexOwner>();
  }
  // PostgreSQL writes a true boolean as "t"; any other text means the index is not on `table`.
  return std::optional<IndexOwner>(
      IndexOwner{rows->front()[0], rows->front()[1] == "t"});
}

}  // namespace quillfen
