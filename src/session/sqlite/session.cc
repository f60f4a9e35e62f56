#include "session/sqlite/session.h"

namespace quillfen {
namespace {

constexpr char kLockFile[] = "-quillfen-lock";

std::string RunLockDescription(const LockNames& n) {
  return "the run lock of the SQLite database " + n.database + " (lock file " +
         SQLiteStruct::LockFilePath(n.database) + ")";
}

std::string WriteLockDescription(const LockNames& n) {
  return "the write lock of the SQLite database " + n.database;
}

// Names compared as SQLite compares them (ASCII letters in any case).
std::string IndexOwner(const SqlWriter& w, const std::string& index,
                       const std::string& table) {
  return "SELECT tbl_name, tbl_name = " + w.Literal(table) +
         " COLLATE NOCASE FROM sqlite_master WHERE type = 'index' AND name = " +
         w.Literal(index) + " COLLATE NOCASE";
}

// In sqlite_schema of the record's schema. Indexes SQLite makes for a
// UNIQUE or PRIMARY KEY have no statement of their own: the new table's
// definition makes them again.
std::string TableSchema(const SqlWriter& w, const RecordTable& table) {
  const std::string schema =
      table.schema.empty() ? "main" : w.Name(table.schema);
  return "SELECT type, sql FROM " + schema +
         ".sqlite_schema WHERE tbl_name = " + w.Literal(table.table) +
         " COLLATE NOCASE AND sql IS NOT NULL AND type IN ('table', 'index', "
         "'trigger') ORDER BY type <> 'table', type = 'trigger', rowid";
}

// The write lock of BEGIN IMMEDIATE lasts for one migration: the history
// is read again under it, unless the file shows no other connection has
// committed since it was read (SqlSession::HistoryChangedSinceRead).
const SessionTraits kTraits{
    .db_type = DbType::kSQLite,
    .begin = "BEGIN IMMEDIATE",
    .begin_takes_write_lock = true,
    .run_lock_file = kLockFile,
    .run_lock_description = RunLockDescription,
    .write_lock_description = WriteLockDescription,
    .index_owner = IndexOwner,
    .table_schema = TableSchema,
    .inspector = NewSqliteInspector,
};

}  // namespace

SQLiteStruct::SQLiteStruct(const Catalogue& catalogue, Console& console)
    : SqlSession(kTraits, catalogue, console) {}

ConnectParams SQLiteStruct::ConnectParamsFor(const Config& c) {
  ConnectParams p;
  p.database = c.DbName;
  return p;
}

Result<std::unique_ptr<Connection>> SQLiteStruct::Open(
    const Config& c, const Secret&, bool read_only, int connect_timeout) const {
  ConnectParams p = ConnectParamsFor(c);
  p.read_only = read_only;
  p.connect_timeout = connect_timeout;
  p.sqlite_journal = connect_options().sqlite_journal;
  return OpenSqlite(p);
}

std::string SQLiteStruct::Address(const Config& c) const { return c.DbName; }

std::string SQLiteStruct::LockFilePath(const std::string& db) {
  return db + kLockFile;
}

std::string SQLiteStruct::HistoryKeyQuery() const {
  return "SELECT COUNT(*) FROM pragma_table_info(" +
         writer().Literal(historyTable()) + ") WHERE pk > 0";
}

Result<bool> SQLiteStruct::TableExists(const std::string& table) {
  if (connection() == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(
      std::optional<std::string> name,
      connection()->QueryValue(
          "SELECT name FROM sqlite_master WHERE type = 'table' AND name = " +
          writer().Literal(table) + " COLLATE NOCASE"));
  return name.has_value();
}

}  // namespace quillfen
