// The SQLite session: DbName names the database file (created when
// missing; no host, port or user), console prefix "SQLite3---", a run lock
// on a file beside the database, and each migration in BEGIN IMMEDIATE.
#ifndef QUILLFEN_DIALECT_SQLITE_DIALECT_H_
#define QUILLFEN_DIALECT_SQLITE_DIALECT_H_

#include <cstdint>
#include <optional>

#include "dialect/session.h"
#include "platform/file_lock.h"

namespace quillfen {

class SQLiteStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  SQLiteStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: the file DbName; nothing else.
  static ConnectParams ConnectParamsFor(const Config& c);
  // The run lock's file for database file `db`: `db` + "-quillfen-lock".
  static std::string LockFilePath(const std::string& db);

  bool RollsBackSchemaChanges() const override { return true; }
  // Looked up in sqlite_master, the name compared as SQLite resolves table
  // names (ASCII letter case ignored).
  Result<bool> TableExists(const std::string& table) override;
  // sqlite_master of the main database, names compared as SQLite compares
  // them (ASCII letters in any case).
  Result<std::optional<IndexOwner>> IndexOwnerOf(
      const std::string& index, const std::string& table) override;
  // The CREATE statements of the table and of its indexes and triggers in
  // sqlite_schema (of the record's schema), the table's first.
  Result<TableSchema> TableSchemaOf(const RecordTable& table) override;
  // Also notes the file's data version for HistoryChangedSinceRead.
  Result<std::vector<std::string>> RecordedVersions() override;

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c, bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // The run lock is a lock on the file LockFilePath(DbName) beside the
  // database, which the system releases when the process ends; the write
  // lock of each migration's BEGIN IMMEDIATE stays.
  Result<bool> TryRunLock() override;
  void ReleaseRunLock() override;
  // "the run lock of the SQLite database <DbName> (lock file <path>)"
  std::string RunLockDescription() const override;
  // "the write lock of the SQLite database <DbName>"
  std::string LockDescription() const override;
  std::string HistoryKeyQuery() const override;
  std::string BeginStatement() const override { return "BEGIN IMMEDIATE"; }
  bool BeginTakesWriteLock() const override { return true; }
  // Compares the file's data version with the one noted when the history
  // was read, moved on by this connection's own commits: no statement at
  // all, instead of a scan of the history.
  Result<bool> HistoryChangedSinceRead() override;
  void MigrationCommitted() override;

 private:
  // The file's data version as of the history read and this run's own
  // commits since; empty before the read and once another connection has
  // committed.
  std::optional<std::uint32_t> history_version_;
  FileLock run_lock_;
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_SQLITE_DIALECT_H_
