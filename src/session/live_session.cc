// What runs on a live database needs besides the statements: bounded lock
// waits, the sessions that blocked one named, and a line now and then while
// a statement runs long, read on a second connection (SideTask).
#include <chrono>

#include "session/session.h"

namespace quillfen {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often the blockers of a waiting statement are read, and how often a
// statement that runs long says so.
constexpr std::chrono::milliseconds kSampleEvery{500};
constexpr std::chrono::seconds kProgressEvery{10};

// The table the section's one record names ("" for none): what a lock
// wait of its statement waited for.
std::string SectionTable(const UpDown& mig) {
  std::string table;
  auto first = [&table](const auto& records) {
    if (table.empty() && !records.empty()) table = records.front().TableName;
  };
  first(mig.AddColumn);
  first(mig.AddIndex);
  first(mig.CreateTable);
  first(mig.DropColumn);
  first(mig.DropIndex);
  first(mig.DropTable);
  first(mig.AddCheck);
  first(mig.AddForeignKey);
  first(mig.ChangeColumn);
  first(mig.DropCheck);
  first(mig.DropForeignKey);
  first(mig.RenameColumn);
  if (table.empty() && !mig.RenameTable.empty()) {
    table = mig.RenameTable.front().OldTableName;
  }
  return table;
}

// A statement's text on one line, control bytes as blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

}  // namespace

// The worker may be opening a connection with the password, and the
// thread that takes signals may be cancelling a statement.
SqlSession::~SqlSession() {
  TakeBackCanceller();
  side_.reset();
}

void SqlSession::NoteSection(const Migration& lm, const UpDown& mig) {
  version_ = lm.ID;
  table_ = SectionTable(mig);
}

SideTask::Opener SqlSession::SideOpener() {
  if (traits_.db_type == DbType::kSQLite) return nullptr;
  return [this]() -> Result<std::unique_ptr<Connection>> {
    return Open(localConfig, side_password_, /*read_only=*/true, 10);
  };
}

std::vector<std::string> SqlSession::BlockerLines(
    const std::vector<std::vector<std::string>>& rows, std::string_view id,
    std::string_view application) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& r : rows) {
    if (r.size() < 6) continue;
    auto or_none = [](const std::string& v) {
      return v.empty() ? std::string("(none)") : OneLine(v);
    };
    lines.push_back(std::string(id) + " " + r[0] + ", user " + or_none(r[1]) +
                    ", " + std::string(application) + " " + or_none(r[2]) +
                    ", state " + or_none(r[3]) + ", transaction started " +
                    or_none(r[4]) + ", statement: " + or_none(r[5]));
  }
  return lines;
}

template <typename Call>
CallOutcome SqlSession::Watched(Call call) {
  if (Db == nullptr) return call();
  const std::optional<long long> pid = Db->ServerProcessId();
  const std::string blockers = pid ? BlockersQuery(*pid) : "";
  const std::string progress = pid ? ProgressQuery(*pid) : "";
  {
    std::lock_guard<std::mutex> lock(blockers_mutex_);
    blockers_.clear();
  }
  if (side_ == nullptr) side_ = std::make_unique<SideTask>(SideOpener());
  const bool sample = !blockers.empty();
  const SideTask::Schedule schedule{
      sample ? SteadyClock::duration(kSampleEvery)
             : SteadyClock::duration(kProgressEvery),
      sample ? SteadyClock::duration(kSampleEvery)
             : SteadyClock::duration(kProgressEvery),
      sample || !progress.empty()};
  SteadyClock::duration next_line = kProgressEvery;
  SideTask::Task task = [&, this](Connection* side,
                                  SteadyClock::duration elapsed) {
    if (sample && side != nullptr) {
      Result<std::vector<std::vector<std::string>>> rows =
          side->QueryRows(blockers);
      if (rows.ok() && !rows->empty()) {
        std::lock_guard<std::mutex> lock(blockers_mutex_);
        blockers_ = BlockerLines(*rows, "pid", "application");
      }
    }
    if (elapsed < next_line) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(next_line).count();
    while (next_line <= elapsed) next_line += kProgressEvery;
    std::string detail;
    if (side != nullptr && !progress.empty()) {
      Result<std::vector<std::vector<std::string>>> rows =
          side->QueryRows(progress);
      if (rows.ok() && !rows->empty()) detail = ProgressText(rows->front());
    }
    console_.PrintStatus(Label::kInfo,
                         "still running " + version_ + ": " +
                             std::to_string(seconds) + " s" +
                             (detail.empty() ? "" : " (" + detail + ")"));
    console_.Flush();
  };
  // Set before the request is looked at, so that a signal arriving now
  // either is seen here or cancels the statement.
  statement_running_ = true;
  if (Status stop = StopRequested("a migration was about to send a statement");
      !stop.ok()) {
    statement_running_ = false;
    return CallOutcome{stop, FailureKind::kOther};
  }
  CallOutcome outcome = side_->While(schedule, std::move(task), call);
  statement_running_ = false;
  if (outcome.failure == FailureKind::kWaitTimeout) {
    outcome = WithBlockers(std::move(outcome));
  }
  return outcome;
}

CallOutcome SqlSession::WithBlockers(CallOutcome outcome) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(blockers_mutex_);
    lines = blockers_;
  }
  if (lines.empty()) lines = BlockersAfter(table_);
  std::string text = outcome.status.message();
  if (lines.empty()) {
    text +=
        " (-dbLockTimeout sets how long a statement waits for a lock; no "
        "session holding it was found any more)";
  } else {
    text +=
        " (-dbLockTimeout sets how long a statement waits for a lock)\nThe "
        "sessions that held the lock:";
    for (const std::string& line : lines) text += "\n  " + line;
  }
  outcome.status = Status(outcome.status.kind(), std::move(text));
  return outcome;
}

Status SqlSession::SendSessionTimeouts() {
  if (session_timeouts_sent_ || Db == nullptr) return Status::Ok();
  Result<std::vector<std::string>> sets = TimeoutStatements(live_, false);
  if (!sets.ok()) return sets.status();
  session_timeouts_sent_ = true;
  std::string text;
  for (const std::string& s : *sets) text += (text.empty() ? "" : "; ") + s;
  if (text.empty()) return Status::Ok();
  return Db->Execute(text).status;
}

CallOutcome SqlSession::WatchedExecute(const std::string& sql) {
  return Watched([this, &sql] { return Db->Execute(sql); });
}

CallOutcome SqlSession::WatchedBatch(const std::string& sql) {
  return Watched([this, &sql] { return Db->ExecuteBatch(sql); });
}

}  // namespace quillfen
