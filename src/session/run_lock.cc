// The run lock, which keeps other runs on the same database and history
// table out until its guard goes (the database releases it too when the
// session ends, also for a killed run). Its kinds (-lockMode):
//   the session lock of a server: PostgreSQL a session advisory lock keyed
//     on DbName and the history table name, polled with
//     pg_try_advisory_lock outside any transaction; MySQL a GET_LOCK
//     named after both (SessionTraits' try_run_lock);
//   SQLite: a lock on the file beside the database named after it with
//     "-quillfen-lock", which the system releases when the process ends,
//     while each migration still takes the database's own write lock;
//   the table lock (kTable, and kAuto on a server that replicates writes
//     to peers, a Galera node, where a session lock holds on one node
//     only): a row in SqlWriter::lockTable() (TableLock), made with the
//     table when missing and renewed before each migration.
// Under a table lock, or on such a server, a history table without a
// primary key is named in one [INFO] line. The session lock is refused on
// a Galera node (wrong usage): it would keep out no run through another
// node.
#include <chrono>
#include <memory>

#include "session/session.h"
#include "session/table_lock.h"

namespace quillfen {

// A server's session lock, released with its query.
class ServerRunLock : public RunLock {
 public:
  ServerRunLock(SqlSession& session, std::string release)
      : session_(session), release_(std::move(release)) {}
  // A server notices a closed connection only a moment later, and the
  // next run would find the lock still held: released at once instead.
  ~ServerRunLock() override {
    if (Connection* db = session_.connection()) db->QueryValue(release_);
  }

 private:
  SqlSession& session_;
  const std::string release_;
};

// The session's lock on a file beside the database.
class FileRunLock : public RunLock {
 public:
  explicit FileRunLock(SqlSession& session) : session_(session) {}
  ~FileRunLock() override { session_.run_file_.Release(); }

 private:
  SqlSession& session_;
};

namespace {

class TableRunLock : public RunLock {
 public:
  explicit TableRunLock(std::unique_ptr<TableLock> lock)
      : lock_(std::move(lock)) {}
  ~TableRunLock() override { lock_->Release(); }
  Status KeepAlive() override { return lock_->RenewIfDue(); }

 private:
  std::unique_ptr<TableLock> lock_;
};

}  // namespace

LockNames SqlSession::Names() const {
  return LockNames{*writer_, localConfig.DbName, migrationTableName,
                   localConfig.Schema};
}

Result<std::unique_ptr<RunLock>> SqlSession::LockRun(const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(bool replicated, ReplicatesWrites());
  if (replicated && safety.lock_mode == LockMode::kSession) {
    return Status::Usage(
        "-lockMode=session does not hold on a Galera node: the session lock "
        "is this node's alone, so runs through the other nodes would not "
        "wait for it and could apply the same migrations at the same time. "
        "Use -lockMode=table, or auto (the default), which takes the table "
        "lock on a Galera node.");
  }
  const bool table = safety.lock_mode == LockMode::kTable ||
                     (safety.lock_mode == LockMode::kAuto && replicated);
  QF_ASSIGN_OR_RETURN(
      std::unique_ptr<RunLock> lock,
      table ? LockRunWithTable(safety) : LockRunWithSession(safety));
  // A failure here releases the lock as it goes.
  if (table || replicated) QF_RETURN_IF_ERROR(NoteKeylessHistory());
  return lock;
}

Result<std::unique_ptr<RunLock>> SqlSession::LockRunWithSession(
    const RunSafety& safety) {
  const LockNames names = Names();
  const std::string description = traits_.run_lock_description(names);
  if (traits_.try_run_lock == nullptr) {
    const std::string path =
        localConfig.DbName + std::string(traits_.run_lock_file);
    QF_RETURN_IF_ERROR(AwaitLock(safety, description, announced_run_wait_,
                                 [&] { return run_file_.TryLock(path); }));
    return std::unique_ptr<RunLock>(new FileRunLock(*this));
  }
  QF_RETURN_IF_ERROR(CheckSessionLock());
  const std::string query = traits_.try_run_lock(names);
  QF_RETURN_IF_ERROR(AwaitLock(
      safety, description, announced_run_wait_, [&]() -> Result<bool> {
        QF_ASSIGN_OR_RETURN(std::optional<std::string> v,
                            Db->QueryValue(query));
        return v == "1" || v == "t";
      }));
  return std::unique_ptr<RunLock>(
      new ServerRunLock(*this, traits_.release_run_lock(names)));
}

Result<std::unique_ptr<RunLock>> SqlSession::LockRunWithTable(
    const RunSafety& safety) {
  std::string connection_id;
  if (!traits_.connection_id_query.empty()) {
    QF_ASSIGN_OR_RETURN(
        std::optional<std::string> id,
        Db->QueryValue(std::string(traits_.connection_id_query)));
    connection_id = id.value_or("");
  }
  QF_ASSIGN_OR_RETURN(std::string prefix, LockReadPrefix());
  const std::string owner =
      LockOwner(connection_id, std::chrono::system_clock::now());
  auto lock = std::make_unique<TableLock>(*Db, *writer_, console_, owner,
                                          safety.lock_lease, prefix);
  QF_RETURN_IF_ERROR(EnsureTable(CompanionTable::kLock).status());
  TableLock& held = *lock;
  // The description names the holder the last attempt saw.
  QF_RETURN_IF_ERROR(AwaitLock(safety, held.description(), announced_run_wait_,
                               [&held] { return held.TryTake(); }));
  table_lock_owner_ = owner;
  return std::unique_ptr<RunLock>(new TableRunLock(std::move(lock)));
}

Result<bool> SqlSession::RunLockRowLeft() {
  if (table_lock_owner_.empty()) return false;
  if (Db == nullptr) return NotConnected();
  QF_ASSIGN_OR_RETURN(std::string prefix, LockReadPrefix());
  QF_ASSIGN_OR_RETURN(
      std::vector<std::string> owners,
      Db->QueryColumn(prefix + writer_->lockStatement(SqlWriter::Lock::kRead)));
  return !owners.empty() && owners.front() == table_lock_owner_;
}

Status SqlSession::NoteKeylessHistory() {
  QF_ASSIGN_OR_RETURN(bool exists, TableExists(migrationTableName));
  if (!exists) return Status::Ok();
  QF_ASSIGN_OR_RETURN(std::optional<std::string> keys,
                      Db->QueryValue(HistoryKeyQuery()));
  if (keys.value_or("0") != "0") return Status::Ok();
  console_.PrintStatus(
      Label::kInfo,
      "The history table " + migrationTableName +
          " has no primary key, so nothing keeps a version from being "
          "recorded twice when runs race on a cluster (quillfen create makes "
          "version the key): README.md, \"Running on clusters\", gives the "
          "statements that remove duplicate rows and add the key.");
  return Status::Ok();
}

Result<std::optional<std::string>> SqlSession::RemoveRunLock() {
  if (Db == nullptr) return NotConnected();
  return TableLock::Remove(*Db, *writer_);
}

}  // namespace quillfen
