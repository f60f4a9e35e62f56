#include "dialect/sqlite/dialect.h"

#include "platform/secrets.h"

namespace quillfen {

SQLiteStruct::SQLiteStruct(const Catalogue& catalogue, Console& console)
    : SqlSession({"SQLite3---", DbType::kSQLite, "SQLite"}, catalogue,
                 console) {}

ConnectParams SQLiteStruct::ConnectParamsFor(const Config& c) {
  ConnectParams p;
  p.database = c.DbName;
  return p;
}

Result<std::unique_ptr<Connection>> SQLiteStruct::Open(
    const Config& c, bool read_only, int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  Result<std::unique_ptr<Connection>> opened = OpenSqlite(p);
  WipeSecret(p.password);
  return opened;
}

std::string SQLiteStruct::Address(const Config& c) const { return c.DbName; }

std::string SQLiteStruct::LockFilePath(const std::string& db) {
  return db + "-quillfen-lock";
}

std::string SQLiteStruct::LockDescription() const {
  return "the write lock of the SQLite database " + settings().DbName;
}

std::string SQLiteStruct::RunLockDescription() const {
  return "the run lock of the SQLite database " + settings().DbName +
         " (lock file " + LockFilePath(settings().DbName) + ")";
}

Result<bool> SQLiteStruct::TryRunLock() {
  return run_lock_.TryLock(LockFilePath(settings().DbName));
}

void SQLiteStruct::ReleaseRunLock() { run_lock_.Release(); }

Result<std::vector<std::string>> SQLiteStruct::RecordedVersions() {
  history_version_.reset();
  if (connection() == nullptr) return SqlSession::RecordedVersions();
  // Noted before the history is read: a commit landing in between then
  // counts as a change, never the other way round.
  std::optional<std::uint32_t> version = connection()->FileDataVersion();
  Result<std::vector<std::string>> rows = SqlSession::RecordedVersions();
  if (rows.ok()) history_version_ = version;
  return rows;
}

Result<bool> SQLiteStruct::HistoryChangedSinceRead() {
  if (!history_version_) return true;
  if (connection()->FileDataVersion() == history_version_) return false;
  // Once another connection has committed, the history read stays out of
  // date for the rest of the run.
  history_version_.reset();
  return true;
}

void SQLiteStruct::MigrationCommitted() {
  // The file changed by this connection's own commit, made under the write
  // lock: what the run knows of the history still holds.
  if (history_version_) history_version_ = connection()->FileDataVersion();
}

std::string SQLiteStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM pragma_table_info(" +
         writer().Literal(historyTable()) + ") WHERE pk > 0";
}

Result<bool> SQLiteStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::optional<std::string>> name = connection()->QueryValue(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name = " +
      writer().Literal(table) + " COLLATE NOCASE");
  if (!name.ok()) return name.status();
  return name->has_value();
}

Result<std::optional<SqlSession::IndexOwner>> SQLiteStruct::IndexOwnerOf(
    const std::string& index, const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  Result<std::vector<std::vector<std::string>>> rows = connection()->QueryRows(
      "SELECT tbl_name, tbl_name = " + writer().Literal(table) +
      " COLLATE NOCASE FROM sqlite_master WHERE type = 'index' AND name = " +
      writer().Literal(index) + " COLLATE NOCASE");
  if (!rows.ok()) return rows.status();
  if (rows->empty() || rows->front().size() < 2) {
    return std::optional<IndexOwner>();
  }
  return std::optional<IndexOwner>(
      IndexOwner{rows->front()[0], rows->front()[1] == "1"});
}

Result<TableSchema> SQLiteStruct::TableSchemaOf(const RecordTable& table) {
  if (connection() == nullptr) return NotConnected();
  const std::string schema =
      table.schema.empty() ? "main" : writer().Name(table.schema);
  // Indexes SQLite makes for a UNIQUE or PRIMARY KEY have no statement of
  // their own: the new table's definition makes them again.
  Result<std::vector<std::vector<std::string>>> rows = connection()->QueryRows(
      "SELECT type, sql FROM " + schema +
      ".sqlite_schema WHERE tbl_name = " + writer().Literal(table.table) +
      " COLLATE NOCASE AND sql IS NOT NULL AND type IN ('table', 'index', "
      "'trigger') ORDER BY type <> 'table', type = 'trigger', rowid");
  if (!rows.ok()) return rows.status();
  TableSchema out;
  for (std::vector<std::string>& row : *rows) {
    if (row.size() < 2) continue;
    if (row[0] == "table") {
      out.create = std::move(row[1]);
    } else {
      out.dependents.push_back(std::move(row[1]));
    }
  }
  return out;
}

}  // namespace quillfen
