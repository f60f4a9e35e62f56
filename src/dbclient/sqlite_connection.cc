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
    sqlite3_close_v2(db_);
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
  return std::unique_ptr<Connection>(new SqliteConnection(db));
}

}  // namespace quillfen
