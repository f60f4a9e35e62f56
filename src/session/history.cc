// The history table and its checksum table: made, read and changed. Both
// names must fit the database's names (PostgreSQL 63 bytes, MySQL 64
// characters): every operation on them checks that before anything is
// sent (kSettings).
#include <algorithm>

#include "session/session.h"
#include "sql/name_limit.h"

namespace quillfen {

Status SqlSession::CreateMigrationTable() {
  QF_RETURN_IF_ERROR(CreateTables(HistoryCreation::kAlways).status());
  console_.Log("Table Created Successfully.");
  return Status::Ok();
}

Result<CreatedTables> SqlSession::CreateMissingTables() {
  return CreateTables(HistoryCreation::kIfMissing);
}

// The one place that makes the history table (kAlways: its CREATE fails on
// an existing one, as "create" has it) and the checksum table beside it
// where missing. Each looks first and creates after, so a creator racing
// it in between can make its CREATE fail. Where schema changes roll back,
// both or neither, in a transaction of their own or in the pass's while
// that is open (so a rehearsal leaves nothing behind); on MySQL, where each
// is committed at once, a failure of the second says that the history
// table was made.
Result<CreatedTables> SqlSession::CreateTables(HistoryCreation history) {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  const bool transaction = history != HistoryCreation::kNever &&
                           !traits_.begin.empty() && !Db->InTransaction();
  if (transaction) QF_RETURN_IF_ERROR(Db->Execute("BEGIN").status);
  auto fail = [&](Status s) {
    if (transaction && Db->InTransaction()) Db->Execute("ROLLBACK");
    return s;
  };
  if (history != HistoryCreation::kNever) {
    Status schema = PrepareSchema(history == HistoryCreation::kIfMissing);
    if (!schema.ok()) return fail(schema);
  }
  CreatedTables created;
  if (history == HistoryCreation::kAlways) {
    Status s =
        Db->Execute(writer_->historyStatement(SqlWriter::History::kCreate))
            .status;
    if (!s.ok()) return fail(s);
    created.history = true;
  } else if (history == HistoryCreation::kIfMissing) {
    // Several first runs may make it at once: EnsureTable lets one win.
    Result<bool> made = EnsureTable(CompanionTable::kHistory);
    if (!made.ok()) return fail(made.status());
    created.history = *made;
  }
  Result<bool> made = EnsureTable(CompanionTable::kChecksums);
  if (!made.ok() && !transaction && created.history) {
    const Status& s = made.status();
    return Status(s.kind(), s.message() + " (the history table " +
                                migrationTableName +
                                " was created, its checksum table " +
                                writer_->checksumTable() +
                                " was not: the next up, down or redo "
                                "creates it)");
  }
  if (!made.ok()) return fail(made.status());
  created.checksums = *made;
  if (transaction) QF_RETURN_IF_ERROR(fail(Db->Execute("COMMIT").status));
  return created;
}

Status SqlSession::CheckChecksumTableName() const {
  Status history =
      sql::CheckNameLength(traits_.db_type, "table", migrationTableName);
  if (!history.ok()) {
    return Status(ErrorKind::kSettings,
                  "The history table name is too long: " + history.message() +
                      ". Choose a shorter one (-migTableName).");
  }
  const std::string name = writer_->checksumTable();
  const std::optional<sql::NameLimit> limit = sql::NameLimitOf(traits_.db_type);
  if (!limit || sql::NameLength(name, *limit) <= limit->most) {
    return Status::Ok();
  }
  return Status(ErrorKind::kSettings,
                "The checksum table " + name + " beside the history table " +
                    migrationTableName + " would have a name longer than " +
                    std::string(facts_.display_name) + " allows (" +
                    std::to_string(limit->most) +
                    "): choose a shorter history table name (-migTableName).");
}

Result<bool> SqlSession::HistoryTableExists() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  return TableExists(migrationTableName);
}

Result<bool> SqlSession::ChecksumTableExists() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  return TableExists(writer_->checksumTable());
}

// A cluster node that is not ready refuses every statement, and a read
// that waited too long (for the cluster, or a lock) found nothing missing:
// the error says what is wrong. Only a missing table gets the way out.
Status SqlSession::HistoryReadError(const Status& error, FailureKind failure) {
  if (failure == FailureKind::kNodeNotReady ||
      failure == FailureKind::kWaitTimeout) {
    return error;
  }
  console_.Log(migrationTableName + " table doesn't exists");
  if (failure != FailureKind::kNoSuchTable) return error;
  if (!PrepareSchema(false).ok()) {
    return Status(error.kind(), error.message() + " (the schema \"" +
                                    localConfig.Schema +
                                    "\" does not exist in this database: "
                                    "-autoCreate creates it with the history "
                                    "tables)");
  }
  return Status(error.kind(), error.message() + " (the history table " +
                                  migrationTableName +
                                  " does not exist in this database: "
                                  "\"quillfen create\" creates it)");
}

Result<std::vector<std::string>> SqlSession::RecordedVersions() {
  history_version_.reset();
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  // Noted before the history is read: a commit landing in between then
  // counts as a change, never the other way round.
  const std::optional<std::uint32_t> version = Db->FileDataVersion();
  std::vector<std::string> versions;
  Status read;
  FailureKind failure = FailureKind::kNone;
  Status s = ReadAfterPeers([&](FailureKind* why) {
    Result<std::vector<std::string>> rows = Db->QueryColumn(
        writer_->historyStatement(SqlWriter::History::kAll), why);
    failure = *why;
    if (rows.ok()) versions = std::move(rows).value();
    read = rows.status();
    return read;
  });
  if (!read.ok()) return HistoryReadError(s, failure);
  if (!s.ok()) return s;
  // Byte order, whatever the server's collation.
  std::sort(versions.begin(), versions.end());
  history_version_ = version;
  return versions;
}

Result<bool> SqlSession::checkMigrationExecutedForID(const std::string& id) {
  if (Db == nullptr) return NotConnected();
  Result<std::optional<std::string>> v =
      Db->QueryValue(writer_->historyStatement(SqlWriter::History::kCheck, id));
  if (!v.ok()) {
    console_.Log("couldn't able to execute the check version query...");
    return v.status();
  }
  return v->has_value() && !v->value().empty();
}

Result<std::map<std::string, std::string>> SqlSession::RecordedChecksums() {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  std::vector<std::vector<std::string>> rows;
  Status read;
  Status s = ReadAfterPeers([&](FailureKind* why) {
    Result<std::vector<std::vector<std::string>>> got = Db->QueryRows(
        writer_->checksumStatement(SqlWriter::Checksums::kAll), why);
    if (got.ok()) rows = std::move(got).value();
    read = got.status();
    return read;
  });
  if (!read.ok()) {
    console_.Log("not able to read the checksum table " +
                 writer_->checksumTable());
  }
  if (!s.ok()) return s;
  std::map<std::string, std::string> checksums;
  for (std::vector<std::string>& row : rows) {
    if (row.size() < 2) continue;
    // CHAR(64) comes back padded on some servers.
    std::string& checksum = row[1];
    while (!checksum.empty() && checksum.back() == ' ') checksum.pop_back();
    checksums[std::move(row[0])] = std::move(checksum);
  }
  return checksums;
}

std::string SqlSession::HistoryBeginStatement() const {
  return traits_.begin.empty() ? "START TRANSACTION"
                               : std::string(traits_.begin);
}

// On MySQL too: these are no schema changes, so they roll back.
Status SqlSession::ChangeHistory(const std::vector<HistoryChange>& changes,
                                 const RunSafety& safety) {
  if (Db == nullptr) return NotConnected();
  QF_RETURN_IF_ERROR(CheckChecksumTableName());
  QF_RETURN_IF_ERROR(AwaitLock(safety, traits_.write_lock_description(Names()),
                               announced_wait_, [this]() -> Result<bool> {
                                 CallOutcome outcome =
                                     Db->ExecuteNoWait(HistoryBeginStatement());
                                 if (outcome.ok()) return true;
                                 if (outcome.failure == FailureKind::kBusy)
                                   return false;
                                 return outcome.status;
                               }));
  using C = SqlWriter::Checksums;
  using H = SqlWriter::History;
  auto run = [this](const std::string& sql) { return Db->Execute(sql).status; };
  Status s;
  for (const HistoryChange& change : changes) {
    const std::string& v = change.version;
    switch (change.kind) {
      case HistoryChange::Kind::kMark:
        s = run(writer_->checksumStatement(C::kApply, v, change.checksum));
        if (s.ok()) s = run(writer_->historyStatement(H::kInsert, v));
        break;
      case HistoryChange::Kind::kUnmark:
        s = run(writer_->historyStatement(H::kDelete, v));
        if (s.ok()) s = run(writer_->checksumStatement(C::kDelete, v));
        break;
      case HistoryChange::Kind::kRepair:
        s = run(writer_->checksumStatement(C::kRepair, v, change.checksum));
        break;
    }
    if (!s.ok()) break;
  }
  if (s.ok()) s = run("COMMIT");
  if (!s.ok()) {
    Db->Execute("ROLLBACK");
    return Status(s.kind(), s.message() + " (nothing was changed)");
  }
  return Status::Ok();
}

}  // namespace quillfen
