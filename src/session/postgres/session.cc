#include "session/postgres/session.h"

#include <string>
#include <vector>

#include "common/hash.h"
#include "dbclient/address.h"
#include "sql/quoting.h"

namespace quillfen {
namespace {

std::string Key(const LockNames& n) {
  return std::to_string(
      PostgresStruct::RunLockKey(n.database, n.history_table, n.schema));
}

std::string TryRunLock(const LockNames& n) {
  return "SELECT pg_try_advisory_lock(" + Key(n) + ")";
}

std::string ReleaseRunLock(const LockNames& n) {
  return "SELECT pg_advisory_unlock(" + Key(n) + ")";
}

std::string LockDescription(const LockNames& n) {
  return "the PostgreSQL advisory lock " + Key(n) + " of database \"" +
         n.database + "\"" +
         (n.schema.empty() ? "" : ", schema \"" + n.schema + "\"") +
         " (history table \"" + n.history_table + "\")";
}

// Concurrent CREATE TABLEs of one name fail on the catalogue's unique
// index (IF NOT EXISTS too), so creators take turns, and the later one's
// CREATE finds the table made. Tables of one name in two schemas do not
// collide.
std::string CreateTableLock(const LockNames& n, const std::string& table) {
  const std::string key =
      n.schema.empty() ? table : n.schema + std::string(1, '\0') + table;
  return "SELECT pg_advisory_xact_lock(" +
         std::to_string(PostgresStruct::CreateTableKey(key)) + ")";
}

// Resolved on the search path as the statements resolve them; the table
// named as regclass prints it.
std::string IndexOwner(const SqlWriter& w, const std::string& index,
                       const std::string& table) {
  const std::string& q = w.names().quote;
  return "SELECT indrelid::regclass::text, indrelid = to_regclass(" +
         w.Literal(sql::Quoted(table, q)) +
         ") FROM pg_index WHERE indexrelid = to_regclass(" +
         w.Literal(sql::Quoted(index, q)) + ")";
}

// A migration in a transaction is one simple query: BEGIN; ...; COMMIT.
// A pass's one transaction: the session's transactions are made read-only
// first, in a statement committed on its own (sent in one text with BEGIN
// it would be undone with the pass), so that stored SQL that ends the
// pass's transaction (ROLLBACK; ...) goes on in read-only ones and nothing
// after it can become permanent; txid_current tells the pass's transaction
// from another that stored SQL began (ROLLBACK; BEGIN READ WRITE; ...).
const SessionTraits kTraits{
    .db_type = DbType::kPostgres,
    .begin = "BEGIN",
    .pass_setup = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
    .pass_begin = "BEGIN READ WRITE",
    .pass_end = "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
    .pass_identity = "SELECT txid_current()",
    .batches_transaction = true,
    .connection_id_query = "SELECT pg_backend_pid()",
    .try_run_lock = TryRunLock,
    .release_run_lock = ReleaseRunLock,
    .run_lock_description = LockDescription,
    .write_lock_description = LockDescription,
    .create_table_lock = CreateTableLock,
    .index_owner = IndexOwner,
    .inspector = NewPostgresInspector,
    .tracer = NewPostgresTracer,
};

}  // namespace

PostgresStruct::PostgresStruct(const Catalogue& catalogue, Console& console)
    : SqlSession(kTraits, catalogue, console) {}

ConnectParams PostgresStruct::ConnectParamsFor(const Config& c) {
  auto [host, host_port] = SplitHostPort(c.DbHostname);
  std::string port = host_port.empty() ? c.DbPort : host_port;
  if (port.empty()) port = FactsOf(DbType::kPostgres).standard_port;
  ConnectParams p;
  p.host = host;
  p.port = port;
  p.user = c.DbUsername;
  p.database = c.DbName;
  p.ssl_mode = c.SslMode;
  p.ssl_root_cert = c.SslRootCert;
  p.options = c.LibpqOptions;
  return p;
}

Result<std::unique_ptr<Connection>> PostgresStruct::Open(
    const Config& c, const Secret& password, bool read_only,
    int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.password = password.c_str();
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  Result<std::unique_ptr<Connection>> opened = OpenPostgres(p);
  if (!opened.ok() || c.Schema.empty()) return opened;
  // The migrations' own names resolve in the schema alone: with public
  // after it, a table the schema lacks would be found, and changed, in
  // public. A schema that does not exist yet is no error here; the actions
  // that need it say so (PrepareSchema).
  QF_RETURN_IF_ERROR(
      (*opened)
          ->Execute("SET search_path TO " +
                    sql::Quoted(c.Schema, FactsOf(DbType::kPostgres).quote))
          .status);
  return opened;
}

std::string PostgresStruct::OwnTableName(const std::string& table) const {
  if (settings().Schema.empty()) return sql::Quoted(table, quote());
  return sql::Quoted(settings().Schema, quote()) + "." +
         sql::Quoted(table, quote());
}

Status PostgresStruct::PrepareSchema(bool create) {
  const std::string& schema = settings().Schema;
  if (schema.empty()) return Status::Ok();
  if (connection() == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(
      std::optional<std::string> found,
      connection()->QueryValue("SELECT 1 FROM pg_namespace WHERE nspname = " +
                               writer().Literal(schema)));
  if (found.has_value()) return Status::Ok();
  if (!create) {
    return Status(ErrorKind::kSettings,
                  "The schema \"" + schema +
                      "\" does not exist in database \"" + settings().DbName +
                      "\": -autoCreate creates it with the history tables.");
  }
  // Concurrent CREATE SCHEMAs of one name fail on the catalogue's unique
  // index, IF NOT EXISTS too: creators take turns, as for tables. The
  // caller's transaction holds the lock until it ends.
  QF_RETURN_IF_ERROR(connection()
                         ->Execute("SELECT pg_advisory_xact_lock(" +
                                   std::to_string(CreateTableKey(
                                       std::string(1, '\0') + schema)) +
                                   ")")
                         .status);
  return connection()
      ->Execute("CREATE SCHEMA IF NOT EXISTS " + sql::Quoted(schema, quote()))
      .status;
}

// No name holds a NUL, so a key with a schema is never one without, and
// without a schema the key is what it always was.
int64_t PostgresStruct::RunLockKey(const std::string& db,
                                   const std::string& table,
                                   const std::string& schema) {
  const std::string nul(1, '\0');
  const std::string in_schema = schema.empty() ? "" : schema + nul;
  return static_cast<int64_t>(
      Fnv1a64("quillfen" + nul + db + nul + in_schema + table));
}

int64_t PostgresStruct::CreateTableKey(const std::string& table) {
  return static_cast<int64_t>(
      Fnv1a64("quillfen-create" + std::string(1, '\0') + table));
}

// Lists pair up host by host ("a:5432,b:5433"); one port serves all.
std::string PostgresStruct::Address(const Config& c) const {
  const ConnectParams p = ConnectParamsFor(c);
  auto split = [](const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = list.find(',', start)) != list.npos;
         start = comma + 1) {
      items.push_back(list.substr(start, comma - start));
    }
    items.push_back(list.substr(start));
    return items;
  };
  const std::vector<std::string> hosts = split(p.host);
  const std::vector<std::string> ports = split(p.port);
  const std::string standard(FactsOf(DbType::kPostgres).standard_port);
  std::string text;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const std::string& port = i < ports.size() ? ports[i] : ports.back();
    if (!text.empty()) text += ",";
    text += (hosts[i].empty() ? "localhost" : hosts[i]) + ":" +
            (port.empty() ? standard : port);
  }
  return text;
}

std::string PostgresStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM pg_index WHERE indisprimary AND indrelid = "
         "to_regclass(" +
         writer().Literal(OwnTableName(historyTable())) + ")";
}

Result<bool> PostgresStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(
      std::optional<std::string> oid,
      connection()->QueryValue("SELECT to_regclass(" +
                               writer().Literal(OwnTableName(table)) + ")"));
  return oid.has_value();
}

}  // namespace quillfen
