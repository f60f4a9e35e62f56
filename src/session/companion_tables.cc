// The tables a session makes beside the migrations: made when a run first
// needs them, which several runs started at once against a new database
// may all do at the same moment. On PostgreSQL, whose CREATE TABLE (IF NOT
// EXISTS too) fails for the loser of such a race, the creation runs in a
// transaction under an advisory lock keyed by the table's name (inside an
// open transaction, a savepoint of it); on every database a creation that
// fails while the table then exists counts as made by another run.
#include <chrono>
#include <thread>

#include "session/session.h"

namespace quillfen {
namespace {

// Where a creation inside an open transaction can be undone alone.
constexpr char kSavepoint[] = "quillfen_create";

}  // namespace

std::string SqlSession::CompanionName(CompanionTable which) const {
  switch (which) {
    case CompanionTable::kHistory:
      return migrationTableName;
    case CompanionTable::kChecksums:
      return writer_->checksumTable();
    case CompanionTable::kLock:
      break;
  }
  return writer_->lockTable();
}

std::string SqlSession::CompanionCreate(CompanionTable which) const {
  switch (which) {
    case CompanionTable::kHistory:
      return writer_->historyStatement(SqlWriter::History::kCreate);
    case CompanionTable::kChecksums:
      return writer_->checksumStatement(SqlWriter::Checksums::kCreate);
    case CompanionTable::kLock:
      break;
  }
  return writer_->lockStatement(SqlWriter::Lock::kCreate);
}

Result<bool> SqlSession::EnsureChecksumTable() {
  return EnsureTable(CompanionTable::kChecksums);
}

Result<bool> SqlSession::EnsureTable(CompanionTable which) {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  const std::string table = CompanionName(which);
  QF_ASSIGN_OR_RETURN(bool exists, TableExists(table));
  if (exists) return false;
  const std::string create = CompanionCreate(which);
  CallOutcome made;
  const std::string lock = traits_.create_table_lock != nullptr
                               ? traits_.create_table_lock(Names(), table)
                               : std::string();
  if (lock.empty()) {
    made = Db->Execute(create);
    // A cluster may fail the CREATE of one of several nodes that raced to
    // make the table (a conflict) before the winner's is there to be seen:
    // sent again, a moment later on a loaded machine, it waits its turn and
    // finds it.
    std::chrono::milliseconds pause(20);
    for (int again = 0; again < 5 && made.failure == FailureKind::kConflict;
         ++again) {
      std::this_thread::sleep_for(pause);
      pause *= 2;
      made = Db->Execute(create);
    }
  } else if (!Db->InTransaction()) {
    // The lock goes with the transaction: no run can keep it by accident.
    made = Db->Execute("BEGIN; " + lock + "; " + create + "; COMMIT");
    if (!made.ok() && Db->InTransaction()) Db->Execute("ROLLBACK");
  } else {
    const std::string savepoint(kSavepoint);
    made = Db->Execute("SAVEPOINT " + savepoint + "; " + lock + "; " + create +
                       "; RELEASE SAVEPOINT " + savepoint);
    if (!made.ok()) {
      Db->Execute("ROLLBACK TO SAVEPOINT " + savepoint +
                  "; RELEASE SAVEPOINT " + savepoint);
    }
  }
  if (made.ok()) return true;
  // The loser of a race learns of the winner's table through its CREATE's
  // error (on PostgreSQL only the CREATE itself looks the name up afresh
  // under the lock; the check above may predate the winner's commit): the
  // table is there, which is all that was asked.
  Result<bool> now = TableExists(table);
  if (now.ok() && *now) return false;
  return made.status;
}

}  // namespace quillfen
