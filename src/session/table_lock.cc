// The row is taken by an INSERT in a transaction of its own, so that
// whichever server enforces its primary key decides who holds it, every
// node of a cluster included (a session lock is only ever one server's).
// Clocks decide nothing across servers: the lease_expires a holder writes
// comes from its own node's clock, so a waiter never compares it with
// anything. It watches the row instead, and takes over (by compare and set
// of everything it saw) only a row that has stayed exactly as it was for a
// whole lease (the holder's, which the row states) measured on the
// waiter's own monotonic clock: a holder that crashed or stalled. A run
// that lost the row stops at its next fence, the check of the row that
// each migration makes with its own statements (fence.cc); on a cluster
// the row's two writers are ordered by certification, so only one of them
// commits.
#include "session/table_lock.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

#include "platform/process.h"

namespace quillfen {
namespace {

using Lock = SqlWriter::Lock;

bool LostRace(FailureKind failure) {
  return failure == FailureKind::kConflict || failure == FailureKind::kBusy;
}
bool LostRace(const CallOutcome& o) { return LostRace(o.failure); }

// Reads of the row are tried again after a conflict: on a cluster, the
// CREATE TABLE IF NOT EXISTS of a run starting on another node at the same
// moment is applied here in total order and aborts whatever this node is
// reading from the table just then (MySQL 1213), which says nothing about
// the row.
Result<std::vector<std::vector<std::string>>> ReadRows(Connection& db,
                                                       const std::string& sql,
                                                       FailureKind* failure) {
  std::chrono::milliseconds pause(20);
  for (int attempt = 0;; ++attempt) {
    *failure = FailureKind::kNone;
    Result<std::vector<std::vector<std::string>>> rows =
        db.QueryRows(sql, failure);
    if (rows.ok() || !LostRace(*failure) || attempt == 5) return rows;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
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
      lease_(lease),
      read_prefix_(std::move(read_prefix)) {
  mine_.owner = std::move(owner);
  mine_.lease = lease.count();
  // A token of its own for each holding, even of two runs that describe
  // themselves alike.
  std::random_device random;
  std::mt19937_64 mix((std::uint64_t{random()} << 32) ^ random() ^
                      std::uint64_t(Clock::now().time_since_epoch().count()));
  mine_.token =
      static_cast<long long>(mix() & 0x3fffffffffffffffULL) | 1;  // never 0
  renew_ = writer_.fencedLockStatement(SqlWriter::FencedLock::kRenew, mine_);
  Describe("");
}

void TableLock::Describe(const std::string& holder) {
  description_ = "the run lock row in " + writer_.lockTable() + " (" +
                 (holder.empty() ? "" : "held by " + holder + "; ") +
                 "after a crash, \"quillfen unlock\" removes it)";
}

Status TableLock::PrepareTable() {
  const std::string inspect =
      writer_.fencedLockStatement(SqlWriter::FencedLock::kInspect, mine_);
  FailureKind failure = FailureKind::kNone;
  Result<std::vector<std::vector<std::string>>> rows =
      ReadRows(db_, inspect, &failure);
  if (rows.ok() || LostRace(failure)) return rows.status();
  // A table of an older quillfen: its missing columns get defaults that
  // the older runs' own statements leave alone.
  for (const std::string& add : writer_.lockColumnAdds()) db_.Execute(add);
  return ReadRows(db_, inspect, &failure).status();
}

Result<std::optional<TableLock::Row>> TableLock::Read() {
  FailureKind failure = FailureKind::kNone;
  QF_ASSIGN_OR_RETURN(
      std::vector<std::vector<std::string>> rows,
      ReadRows(db_,
               read_prefix_ + writer_.fencedLockStatement(
                                  SqlWriter::FencedLock::kInspect, mine_),
               &failure));
  if (rows.empty() || rows.front().size() < 6) {
    return std::optional<Row>();
  }
  const std::vector<std::string>& r = rows.front();
  auto number = [](const std::string& v) {
    return std::strtoll(v.c_str(), nullptr, 10);
  };
  Row row;
  row.owner = r[0];
  row.token = number(r[1]);
  row.renewals = number(r[2]);
  row.lease = number(r[3]);
  row.in_flight = r[4];
  row.expires = number(r[5]);
  return std::optional<Row>(std::move(row));
}

Result<bool> TableLock::TryTake() {
  using F = SqlWriter::FencedLock;
  CallOutcome taken;
  Result<std::optional<Row>> row = std::optional<Row>();
  // A row released since the INSERT (on a cluster node: whose removal this
  // node had not applied yet, which the read waits for) is tried for once
  // more at once, so that a run starting right after another one ended
  // does not wait for nothing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    taken = db_.ExecuteNoWait(writer_.fencedLockStatement(F::kTake, mine_));
    if (taken.ok()) {
      renewed_ = Clock::now();
      return true;
    }
    if (!LostRace(taken)) return taken.status;
    row = Read();
    if (!row.ok()) return row.status();
    if (row->has_value()) break;
  }
  // Released again, or not yet visible here: the next attempt will tell.
  if (!row->has_value()) return false;
  const Row seen = **row;
  const bool free = seen.owner.empty();
  Describe(free ? "no run, kept for " + seen.in_flight : seen.owner);
  const Clock::time_point now = Clock::now();
  if (!free) {
    if (!seen_ || !(*seen_ == seen)) {
      seen_ = seen;
      seen_since_ = now;
      return false;
    }
    // The holder's lease where the row states it (an older quillfen's row
    // does not): a waiter with a shorter one must not cut it short.
    const std::chrono::seconds lease =
        seen.lease > 0 ? std::chrono::seconds(seen.lease) : lease_;
    if (now - seen_since_ < lease) return false;
  }
  CallOutcome over =
      db_.ExecuteNoWait(writer_.fencedLockStatement(F::kTakeOver, mine_, seen));
  if (!over.ok()) {
    if (LostRace(over)) return false;
    return over.status;
  }
  // The UPDATE changed the row only if it was still as seen, so the row now
  // says who won.
  QF_ASSIGN_OR_RETURN(std::optional<Row> after, Read());
  if (!after.has_value() || after->owner != mine_.owner ||
      after->token != mine_.token) {
    return false;
  }
  renewed_ = Clock::now();
  in_flight_ = after->in_flight;
  if (!free) {
    console_.PrintStatus(
        Label::kInfo,
        "Took over the run lock from " + seen.owner +
            ", whose lease had run out without being renewed (-lockLease): "
            "its renewals stopped for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                               renewed_ - seen_since_)
                               .count()) +
            " s by this run's clock, so that run ended or stalled.");
  }
  return true;
}

std::string TableLock::Fence(const std::string& in_flight) const {
  Row fenced = mine_;
  fenced.in_flight = in_flight;
  return writer_.fencedLockStatement(SqlWriter::FencedLock::kFence, fenced);
}

void TableLock::Heartbeat(Connection& side) {
  if (heartbeat_lost_.load()) return;
  const CallOutcome renewed = side.Execute(renew_);
  // Only the renewal's own check stops the heartbeat: a conflict (a
  // cluster's certification against this run's own fence), a lock wait
  // that ran out or a broken connection leaves it to the next one.
  if (!renewed.ok() && renewed.failure == FailureKind::kOther) {
    heartbeat_lost_.store(true);
  }
}

Status TableLock::LostError(const std::optional<Row>& row) const {
  return Status(
      ErrorKind::kLock,
      "This run lost the run lock in " + writer_.lockTable() +
          (row.has_value() && !row->owner.empty()
               ? " to another run (" + row->owner +
                     "), which took it over after this run's renewals "
                     "stopped for a whole lease"
           : row.has_value() ? " to another run, which has let it go since"
                             : ": its row was removed (\"quillfen unlock\")") +
          "; stopping before the next migration. Run \"quillfen status\" to "
          "see what is applied, and give a longer -lockLease than this run "
          "may stall.");
}

std::optional<std::string> TableLock::LostTo() {
  Result<std::optional<Row>> row = Read();
  if (!row.ok()) return std::nullopt;
  if (row->has_value() && (*row)->owner == mine_.owner &&
      (*row)->token == mine_.token) {
    return std::nullopt;
  }
  return row->has_value() ? (*row)->owner : std::string();
}

Status TableLock::RenewIfDue() {
  const auto now = Clock::now();
  if (now - renewed_ < RenewalInterval(lease_)) return Status::Ok();
  // A renewal that lost a race with a waiter's takeover on another node
  // fails; the row then says which of the two won.
  for (int attempt = 0; attempt < 3; ++attempt) {
    CallOutcome renewed = db_.ExecuteNoWait(renew_);
    if (renewed.ok()) {
      renewed_ = now;
      return Status::Ok();
    }
    QF_ASSIGN_OR_RETURN(std::optional<Row> row, Read());
    if (!row.has_value() || row->owner != mine_.owner ||
        row->token != mine_.token) {
      return LostError(row);
    }
    if (!LostRace(renewed)) return renewed.status;
  }
  return Status(ErrorKind::kLock, "The run lock's lease in " +
                                      writer_.lockTable() +
                                      " could not be renewed; stopping "
                                      "before the next migration.");
}

Status TableLock::SettleInFlight() {
  if (in_flight_.empty()) return Status::Ok();
  const CallOutcome settled = db_.Execute(Fence(""));
  if (!settled.ok()) {
    Result<std::optional<Row>> row = Read();
    if (row.ok() && (!row->has_value() || (*row)->owner != mine_.owner ||
                     (*row)->token != mine_.token)) {
      return LostError(*row);
    }
    return settled.status;
  }
  in_flight_.clear();
  renewed_ = Clock::now();
  return Status::Ok();
}

void TableLock::Release() {
  if (!in_flight_.empty()) {
    db_.Execute(
        writer_.fencedLockStatement(SqlWriter::FencedLock::kFree, mine_));
    return;
  }
  db_.Execute(writer_.lockStatement(Lock::kRelease, mine_.owner));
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
  // A row held by no run, kept for the migration it names, is no lock.
  if (owners->empty() || owners->front().empty()) {
    return std::optional<std::string>();
  }
  // A row that names a migration in flight stays, held by no run, so that
  // the next run checks it before running it again (a table of an older
  // quillfen has no such column: the read fails and the row goes).
  using F = SqlWriter::FencedLock;
  Result<std::vector<std::vector<std::string>>> rows =
      db.QueryRows(writer.fencedLockStatement(F::kInspect, {}));
  const bool in_flight = rows.ok() && !rows->empty() &&
                         rows->front().size() > 4 && !rows->front()[4].empty();
  CallOutcome removed =
      db.Execute(in_flight ? writer.fencedLockStatement(F::kUnlock, {})
                           : writer.lockStatement(Lock::kRemove));
  if (!removed.ok()) return removed.status;
  return std::optional<std::string>(owners->front());
}

}  // namespace quillfen
