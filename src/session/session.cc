// Connecting, and what the rest of the session's files share.
#include "session/session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace quillfen {
namespace {

std::string Seconds(std::chrono::seconds s) {
  return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
}

}  // namespace

SqlSession::SqlSession(const SessionTraits& traits, const Catalogue& catalogue,
                       Console& console)
    : traits_(traits),
      facts_(FactsOf(traits.db_type)),
      catalogue_(catalogue),
      console_(console),
      writer_(NewSqlWriter(traits.db_type, catalogue, SqlNames{})) {}

Status SqlSession::Init(const Config& c, const Secret& password,
                        const ConnectOptions& options) {
  return InitWith(c, password, false, options);
}

Status SqlSession::InitReadOnly(const Config& c, const Secret& password,
                                const ConnectOptions& options) {
  return InitWith(c, password, true, options);
}

// Each attempt's connect timeout is capped at the time left; the pauses
// between attempts grow to a second. Only a server that cannot be reached
// yet (or a standby that may become the primary) is waited for: a refused
// login, an unknown database or a TLS failure fail at once.
Result<std::unique_ptr<Connection>> SqlSession::OpenWaiting(
    const Config& c, const Secret& password, bool read_only,
    const ConnectOptions& options) {
  using Clock = std::chrono::steady_clock;
  constexpr int kAttemptSeconds = 10;
  const Clock::time_point deadline = Clock::now() + options.wait;
  std::chrono::milliseconds pause{100};
  bool announced = false;
  for (;;) {
    int timeout = kAttemptSeconds;
    if (options.wait.count() > 0) {
      const auto left =
          std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
      timeout = static_cast<int>(
          std::clamp<std::int64_t>(left.count(), 1, kAttemptSeconds));
    }
    QF_RETURN_IF_ERROR(StopRequested("waiting for the server"));
    Result<std::unique_ptr<Connection>> db =
        Open(c, password, read_only, timeout);
    const bool may_come =
        !db.ok() && (db.status().kind() == ErrorKind::kUnreachable ||
                     db.status().kind() == ErrorKind::kReadOnlyServer);
    if (!may_come || options.wait.count() == 0) return db;
    const std::string what =
        std::string(facts_.display_name) + " at " + Address(c);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return Status(ErrorKind::kGaveUpWaiting,
                    "Gave up after " + Seconds(options.wait) + " waiting for " +
                        what + ": " + db.status().message());
    }
    if (!announced) {
      console_.PrintStatus(
          Label::kInfo,
          "Waiting up to " + Seconds(options.wait) + " for " + what + "...");
      console_.Flush();
      announced = true;
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

Status SqlSession::InitWith(const Config& c, const Secret& password,
                            bool read_only, const ConnectOptions& options) {
  // Their connections are the last connection's server's.
  heartbeat_.reset();
  side_.reset();
  connect_options_ = options;
  TakeBackCanceller();
  interruption_ = options.interruption;
  QF_ASSIGN_OR_RETURN(Db, OpenWaiting(c, password, read_only, options));
  // Kept for the side connection, which ends with the session.
  side_password_ = Secret(std::string(password.view()));
  migrationTableName = c.MigrationTableName;
  localConfig = c;
  bTQ = std::string(facts_.quote);
  writer_ = NewSqlWriter(
      traits_.db_type, catalogue_,
      SqlNames{bTQ, c.IndexPrefix, c.IndexSuffix, c.MigrationTableName,
               facts_.run_schemas ? c.Schema : ""});
  writer_->set_backslash_escapes(Db->BackslashEscapes());
  LendCanceller(options.interruption);
  if (read_only) NoteServer();
  return Status::Ok();
}

Status SqlSession::NotConnected() const {
  return Status(ErrorKind::kDatabase,
                "no database connection: the dialect is not initialised");
}

CallOutcome SqlSession::execQuery(const std::string& query) {
  if (Db == nullptr) return {NotConnected()};
  console_.Write(facts_.console_prefix);
  console_.Print(query);
  FlushBeforeSending();
  return WithTransactionHint(WatchedExecute(query), unit_ != nullptr);
}

// Before a statement that may wait, what was printed goes out, so that the
// screen (or a file being followed) says what is waited for. A
// one-transaction pass waits for no other run's commits once it holds the
// database (SQLite's write lock, taken by its BEGIN IMMEDIATE); on
// PostgreSQL a statement that waits is announced within half a second
// (the side task's line, which flushes). So its lines go out once per
// kFlushEvery statements and with whatever flushes next: one write a batch
// instead of one a migration.
void SqlSession::FlushBeforeSending() {
  constexpr int kFlushEvery = 64;
  if (pass_shape().one_transaction && ++unflushed_ < kFlushEvery) return;
  unflushed_ = 0;
  console_.Flush();
}

CallOutcome SqlSession::directSQL(const std::string& query) {
  return execQuery(query);
}

void SqlSession::PrintStatement(const std::string& sql) {
  console_.Write(facts_.console_prefix);
  console_.Print(sql);
}

std::vector<StatementTrace> SqlSession::TakeTrace() {
  return std::exchange(traced_, {});
}

}  // namespace quillfen
