#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/client_error.h"
#include "dbclient/connection.h"
#include "dbclient/sqlite_heap.h"

namespace quillfen {
namespace {

// How long a statement waits for a lock another connection holds.
constexpr int kBusyTimeoutMs = 5000;

// sqlite3_interrupt may be called from any thread while the connection is
// open.
class SqliteCanceller : public StatementCanceller {
 public:
  explicit SqliteCanceller(sqlite3* db) : db_(db) {}
  void Cancel() override { sqlite3_interrupt(db_); }

 private:
  sqlite3* const db_;
};

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    for (Kept& kept : kept_) sqlite3_finalize(kept.stmt);
    if (persisting_) {
      // Back in DELETE mode the library deletes the journal PERSIST kept,
      // so the file is left as a run in DELETE mode leaves it. A
      // transaction still open would keep the mode as it is; closing
      // rolls it back anyway. A file another connection has put in WAL
      // mode meanwhile stays in it.
      if (InTransaction()) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      Result<std::optional<std::string>> mode =
          QueryValue("PRAGMA journal_mode", nullptr);
      if (mode.ok() && mode->value_or("") == "persist") {
        sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr,
                     nullptr);
      }
    }
    sqlite3_close_v2(db_);
  }

  // In DELETE mode every commit creates the journal and deletes it again;
  // PERSIST keeps the file and zeroes its header instead, and syncs the
  // journal and the database just as often, so a commit is as durable and
  // a crash leaves a journal the next connection rolls back or ignores,
  // as it does in DELETE mode. Nothing of the mode is kept in the database
  // file. WAL is a mode of the file itself, kept across connections: a
  // file in it stays so, and any commit syncs the log (synchronous FULL).
  // In kAuto the mode is left as it was when it cannot be read or set:
  // the statements that follow report what is wrong with the file.
  Status SetJournal(SqliteJournal journal, const std::string& path) {
    if (journal == SqliteJournal::kWal) {
      Result<std::optional<std::string>> mode =
          QueryValue("PRAGMA journal_mode=WAL", nullptr);
      if (!mode.ok()) {
        return Status(ErrorKind::kDatabase,
                      path + ": could not be put in WAL journal mode: " +
                          mode.status().message());
      }
      if (mode->value_or("") != "wal") {
        return Status(ErrorKind::kDatabase,
                      path +
                          ": could not be put in WAL journal mode (it is "
                          "in " +
                          mode->value_or("no") + " journal mode)");
      }
      return Execute("PRAGMA synchronous=FULL").status;
    }
    Result<std::optional<std::string>> mode =
        QueryValue("PRAGMA journal_mode", nullptr);
    if (!mode.ok() || !mode->has_value()) return Status::Ok();
    if (**mode == "wal") {
      Execute("PRAGMA synchronous=FULL");
    } else if (**mode == "delete") {
      Result<std::optional<std::string>> set =
          QueryValue("PRAGMA journal_mode=PERSIST", nullptr);
      persisting_ = set.ok() && set->value_or("") == "persist";
    }
    return Status::Ok();
  }

  // Statement by statement, as sqlite3_exec would, counting those that
  // completed.
  CallOutcome Execute(const std::string& sql) override {
    CallOutcome outcome;
    if (sqlite3_stmt* kept = KeptStatement(sql)) {
      outcome.status = RunKept(kept, &outcome);
      return outcome;
    }
    const char* tail = sql.c_str();
    while (*tail != '\0') {
      sqlite3_stmt* stmt = nullptr;
      const char* next = nullptr;
      int rc = sqlite3_prepare_v2(db_, tail, -1, &stmt, &next);
      if (rc != SQLITE_OK) {
        outcome.status = Failed(rc, &outcome);
        return outcome;
      }
      if (stmt == nullptr) {  // white space, a comment or a lone ";"
        if (next == tail) break;
        tail = next;
        continue;
      }
      tail = next;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      Status s = rc == SQLITE_DONE ? Status::Ok() : Failed(rc, &outcome);
      sqlite3_finalize(stmt);
      if (!s.ok()) {
        outcome.status = std::move(s);
        return outcome;
      }
      ++outcome.statements_completed;
    }
    return outcome;
  }

  // The timeout is swapped through the library, not by pragmas: no
  // statement is prepared for it.
  CallOutcome ExecuteNoWait(const std::string& sql) override {
    sqlite3_busy_timeout(db_, 0);
    CallOutcome outcome = Execute(sql);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return outcome;
  }

  Result<std::optional<std::string>> QueryValue(const std::string& sql,
                                                FailureKind* failure) override {
    std::optional<std::string> value;
    Status s = EachRow(
        sql,
        [&value](sqlite3_stmt* stmt) {
          if (!value && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            value = Text(stmt);
          }
          return false;
        },
        failure);
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(const std::string& sql,
                                               FailureKind* failure) override {
    std::vector<std::string> values;
    Status s = EachRow(
        sql,
        [&values](sqlite3_stmt* stmt) {
          if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
            values.push_back(Text(stmt));
          }
          return true;
        },
        failure);
    if (!s.ok()) return s;
    return values;
  }

  Result<std::vector<std::vector<std::string>>> QueryRows(
      const std::string& sql, FailureKind* failure) override {
    std::vector<std::vector<std::string>> rows;
    Status s = EachRow(
        sql,
        [&rows](sqlite3_stmt* stmt) {
          std::vector<std::string>& values = rows.emplace_back();
          for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            values.emplace_back(
                text == nullptr ? "" : reinterpret_cast<const char*>(text),
                text == nullptr ? 0 : sqlite3_column_bytes(stmt, c));
          }
          return true;
        },
        failure);
    if (!s.ok()) return s;
    return rows;
  }

  std::unique_ptr<StatementCanceller> Canceller() override {
    return std::make_unique<SqliteCanceller>(db_);
  }

  std::optional<std::uint32_t> FileDataVersion() override {
    unsigned int version = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION,
                             &version) != SQLITE_OK) {
      return std::nullopt;
    }
    return version;
  }

  bool BackslashEscapes() const override { return false; }

  bool InTransaction() const override {
    return sqlite3_get_autocommit(db_) == 0;
  }

  Status GuardCommit(bool refuse) override {
    sqlite3_commit_hook(db_, refuse ? &RefuseCommit : nullptr, nullptr);
    return Status::Ok();
  }

 private:
  static std::string Text(sqlite3_stmt* stmt) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    return std::string(reinterpret_cast<const char*>(text),
                       sqlite3_column_bytes(stmt, 0));
  }

  // The statements that open and close each migration's transaction are
  // the same text every time and read no schema, so they are prepared once
  // per connection and kept; any other text is prepared for each call.
  struct Kept {
    std::string_view sql;
    sqlite3_stmt* stmt;
  };
  static bool IsTransactionControl(std::string_view sql) {
    static constexpr std::string_view kTexts[] = {
        "BEGIN", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE", "COMMIT", "ROLLBACK"};
    for (std::string_view text : kTexts) {
      if (sql == text) return true;
    }
    return false;
  }
  sqlite3_stmt* KeptStatement(const std::string& sql) {
    for (const Kept& kept : kept_) {
      if (kept.sql == sql) return kept.stmt;
    }
    if (!IsTransactionControl(sql)) return nullptr;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, &tail) != SQLITE_OK ||
        stmt == nullptr || *tail != '\0') {
      sqlite3_finalize(stmt);
      return nullptr;  // prepared again the ordinary way, which reports it
    }
    kept_.push_back(Kept{sqlite3_sql(stmt), stmt});
    return stmt;
  }
  Status RunKept(sqlite3_stmt* stmt, CallOutcome* outcome) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    // The message is read before the reset, which hands the error on again.
    Status s = rc == SQLITE_DONE ? Status::Ok() : Failed(rc, outcome);
    sqlite3_reset(stmt);
    if (s.ok()) ++outcome->statements_completed;
    return s;
  }

  // Runs the first statement of `sql`, handing each row to `row` until it
  // returns false.
  template <typename Row>
  Status EachRow(const std::string& sql, Row row,
                 FailureKind* failure = nullptr) {
    if (failure != nullptr) *failure = FailureKind::kNone;
    CallOutcome ignored;
    sqlite3_stmt* stmt = nullptr;
    int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
      Status s = Failed(prepared, &ignored);
      if (failure != nullptr) *failure = ignored.failure;
      return s;
    }
    if (stmt == nullptr) return Status::Ok();  // no statement in the text
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (sqlite3_column_count(stmt) == 0 || !row(stmt)) {
        rc = SQLITE_DONE;
        break;
      }
    }
    Status s = rc == SQLITE_DONE ? Status::Ok() : Failed(rc, &ignored);
    sqlite3_finalize(stmt);
    if (failure != nullptr) *failure = ignored.failure;
    return s;
  }

  // The error of result code `rc`, classified into *outcome.
  Status Failed(int rc, CallOutcome* outcome) {
    std::string_view message = sqlite3_errmsg(db_);
    if ((rc & 0xff) == SQLITE_BUSY) {
      outcome->failure = FailureKind::kBusy;
    } else if (message.find("within a transaction") != message.npos ||
               message.find("inside a transaction") != message.npos) {
      outcome->failure = FailureKind::kRefusesTransaction;
    } else if (message.starts_with("no such table")) {
      outcome->failure = FailureKind::kNoSuchTable;
    } else if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY ||
               sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE) {
      outcome->failure = FailureKind::kConflict;
    } else {
      outcome->failure = FailureKind::kOther;
    }
    return ClientError(message);
  }

  // A non-zero answer turns the COMMIT into a ROLLBACK.
  static int RefuseCommit(void*) { return 1; }

  sqlite3* db_;
  std::vector<Kept> kept_;
  bool persisting_ = false;  // set to PERSIST from DELETE by SetJournal
};

// Nothing here reads the library's memory statistics, and keeping them
// takes a process-wide mutex around every allocation the library makes; and
// the library's memory comes from a heap of its own (sqlite_heap.h). Both
// settings only take before the library initialises, so they are made once,
// before the first connection opens; should something else have
// initialised the library first, the calls are refused and the library
// simply keeps its statistics and the process's heap.
void ConfigureLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite_heap::Install();
  });
}

}  // namespace

Result<std::unique_ptr<Connection>> OpenSqlite(const ConnectParams& p) {
  if (p.database.empty()) {
    return Status(ErrorKind::kDatabase, "no SQLite database file named");
  }
  ConfigureLibraryOnce();
  sqlite3* db = nullptr;
  // A connection is never used by two threads at once, so it needs no
  // mutex of its own around each call.
  int flags = (p.read_only ? SQLITE_OPEN_READONLY
                           : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(p.database.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::error_code ignored;
    const bool missing =
        p.read_only && !std::filesystem::exists(p.database, ignored);
    Status s = ClientError(p.database + ": " +
                           (missing         ? "no such database file"
                            : db != nullptr ? sqlite3_errmsg(db)
                                            : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return s;
  }
  // Another process holding the file briefly (a second run, a test probe)
  // makes statements wait instead of failing at once.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Double-quoted names are identifiers only: otherwise a quoted column that
  // does not exist silently becomes a text literal (an index on the text
  // 'name' instead of a failure).
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, static_cast<int*>(nullptr));
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int*>(nullptr));
  auto connection = std::make_unique<SqliteConnection>(db);
  if (!p.read_only) {
    QF_RETURN_IF_ERROR(connection->SetJournal(p.sqlite_journal, p.database));
  }
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace quillfen
