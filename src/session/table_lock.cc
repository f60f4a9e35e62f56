// The row is taken by an INSERT in a transaction of its own, so that
// whichever server enforces its primary key decides who holds it, every
// node of a cluster included (a session lock is only ever one server's).
// Its lease runs on the database's clock: the holder renews it between
// migrations, and a waiter may take over a lease that has run out (a
// holder that crashed), by compare and set. A holder that finds the row no
// longer its own stops.
#include "session/table_lock.h"

#include <cstdlib>
#include <ctime>

#include "platform/process.h"

namespace quillfen {
namespace {

using Lock = SqlWriter::Lock;

bool LostRace(const CallOutcome& o) {
  return o.failure == FailureKind::kConflict || o.failure == FailureKind::kBusy;
}

// How often, at most, the holder renews: a quarter of the lease, so that
// one slow migration can pass without the lease running out.
std::chrono::steady_clock::duration RenewalInterval(
    std::chrono::seconds lease) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             lease) /
         4;
}

}  // namespace

std::string LockOwner(const std::string& connection,
                      std::chrono::system_clock::time_point started) {
  std::string host = HostName();
  if (host.empty()) host = "?";
  // The column holds 255 characters; the rest of the text needs under 100.
  if (host.size() > 120) host.resize(120);
  const std::time_t t = std::chrono::system_clock::to_time_t(started);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char when[32] = {};
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::string owner =
      "host " + host + ", process " + std::to_string(ProcessId());
  if (!connection.empty()) owner += ", connection " + connection;
  return owner + ", started " + when;
}

TableLock::TableLock(Connection& db, const SqlWriter& writer, Console& console,
                     std::string owner, std::chrono::seconds lease,
                     std::string read_prefix)
    : db_(db),
      writer_(writer),
      console_(console),
      owner_(std::move(owner)),
      lease_(lease),
      read_prefix_(std::move(read_prefix)) {
  Describe("");
}

void TableLock::Describe(const std::string& holder) {
  description_ = "the run lock row in " + writer_.lockTable() + " (" +
                 (holder.empty() ? "" : "held by " + holder + "; ") +
                 "after a crash, \"quillfen unlock\" removes it)";
}

Result<std::optional<TableLock::Row>> TableLock::Read() {
  QF_ASSIGN_OR_RETURN(
      std::vector<std::vector<std::string>> rows,
      db_.QueryRows(read_prefix_ + writer_.lockStatement(Lock::kRead)));
  if (rows.empty() || rows.front().size() < 2) {
    return std::optional<Row>();
  }
  Row row;
  row.owner = rows.front()[0];
  row.seconds_left = std::strtoll(rows.front()[1].c_str(), nullptr, 10);
  return std::optional<Row>(std::move(row));
}

Result<bool> TableLock::TryTake() {
  CallOutcome taken;
  Result<std::optional<Row>> row = std::optional<Row>();
  // A row released since the INSERT (on a cluster node: whose removal this
  // node had not applied yet, which the read waits for) is tried for once
  // more at once, so that a run starting right after another one ended
  // does not wait for nothing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    taken = db_.ExecuteNoWait(
        writer_.lockStatement(Lock::kTake, owner_, lease_.count()));
    if (taken.ok()) {
      renewed_ = std::chrono::steady_clock::now();
      return true;
    }
    if (!LostRace(taken)) return taken.status;
    row = Read();
    if (!row.ok()) return row.status();
    if (row->has_value()) break;
  }
  // Released again, or not yet visible here: the next attempt will tell.
  if (!row->has_value()) return false;
  const std::string holder = (*row)->owner;
  Describe(holder);
  if ((*row)->seconds_left >= 0) return false;
  CallOutcome over = db_.ExecuteNoWait(
      writer_.lockStatement(Lock::kTakeOver, owner_, lease_.count(), holder));
  if (!over.ok()) {
    if (LostRace(over)) return false;
    return over.status;
  }
  // The UPDATE changed the row only if the holder and the expired lease
  // were still there, so the row now says who won.
  QF_ASSIGN_OR_RETURN(std::optional<Row> after, Read());
  if (!after.has_value() || after->owner != owner_) return false;
  renewed_ = std::chrono::steady_clock::now();
  console_.PrintStatus(Label::kInfo,
                       "Took over the run lock from " + holder +
                           ", whose lease had run out without being "
                           "renewed (-lockLease): that run ended or stalled.");
  return true;
}

Status TableLock::RenewIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - renewed_ < RenewalInterval(lease_)) return Status::Ok();
  // A renewal that lost a race with a waiter's takeover on another node
  // fails; the row then says which of the two won.
  for (int attempt = 0; attempt < 3; ++attempt) {
    CallOutcome renewed = db_.ExecuteNoWait(
        writer_.lockStatement(Lock::kRenew, owner_, lease_.count()));
    if (!renewed.ok() && !LostRace(renewed)) return renewed.status;
    QF_ASSIGN_OR_RETURN(std::optional<Row> row, Read());
    if (!row.has_value() || row->owner != owner_) {
      return Status(
          ErrorKind::kLock,
          "This run lost the run lock in " + writer_.lockTable() +
              (row.has_value()
                   ? " to another run (" + row->owner +
                         "), which took it over after this run's lease ran "
                         "out"
                   : ": its row was removed (\"quillfen unlock\")") +
              "; stopping before the next migration. Run \"quillfen "
              "status\" to see what is applied, and give a longer -lockLease "
              "than the slowest migration takes.");
    }
    if (renewed.ok()) {
      renewed_ = now;
      return Status::Ok();
    }
  }
  return Status(ErrorKind::kLock, "The run lock's lease in " +
                                      writer_.lockTable() +
                                      " could not be renewed; stopping "
                                      "before the next migration.");
}

void TableLock::Release() {
  db_.Execute(writer_.lockStatement(Lock::kRelease, owner_));
}

Result<std::optional<std::string>> TableLock::Remove(Connection& db,
                                                     const SqlWriter& writer) {
  FailureKind failure = FailureKind::kNone;
  Result<std::vector<std::string>> owners =
      db.QueryColumn(writer.lockStatement(Lock::kRead), &failure);
  if (!owners.ok()) {
    if (failure == FailureKind::kNoSuchTable) {
      return std::optional<std::string>();
    }
    return owners.status();
  }
  if (owners->empty()) return std::optional<std::string>();
  CallOutcome removed = db.Execute(writer.lockStatement(Lock::kRemove));
  if (!removed.ok()) return removed.status;
  return std::optional<std::string>(owners->front());
}

}  // namespace quillfen
