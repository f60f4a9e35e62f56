#include <sqlite3.h>

#include <string>

#include "dbclient/client_error.h"
#include "dbclient/connection.h"

namespace quillfen {
namespace {

using dbclient::ClientError;

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  Status Execute(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) {
      return Status::Ok();
    }
    Status s = ClientError(error != nullptr ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    return s;
  }

  Result<std::optional<std::string>> QueryValue(
      const std::string& sql) override {
    std::optional<std::string> value;
    Status s = EachRow(sql, [&value](sqlite3_stmt* stmt) {
      if (!value && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        value = Text(stmt);
      }
      return false;
    });
    if (!s.ok()) return s;
    return value;
  }

  Result<std::vector<std::string>> QueryColumn(
      const std::string& sql) override {
    std::vector<std::string> values;
    Status s = EachRow(sql, [&values](sqlite3_stmt* stmt) {
      if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        values.push_back(Text(stmt));
      }
      return true;
    });
    if (!s.ok()) return s;
    return values;
  }

 private:
  static std::string Text(sqlite3_stmt* stmt) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    return std::string(reinterpret_cast<const char*>(text),
                       sqlite3_column_bytes(stmt, 0));
  }

  // Runs the first statement of `sql`, handing each row to `row` until it
  // returns false.
  template <typename Row>
  Status EachRow(const std::string& sql, Row row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return ClientError(sqlite3_errmsg(db_));
    }
    if (stmt == nullptr) return Status::Ok();  // no statement in the text
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (sqlite3_column_count(stmt) == 0 || !row(stmt)) {
        rc = SQLITE_DONE;
        break;
      }
    }
    Status s =
        rc == SQLITE_DONE ? Status::Ok() : ClientError(sqlite3_errmsg(db_));
    sqlite3_finalize(stmt);
    return s;
  }

  sqlite3* db_;
};

}  // namespace

Result<std::unique_ptr<Connection>> OpenSqlite(const ConnectParams& p) {
  if (p.database.empty()) {
    return Status::Runtime("no SQLite database file named", Report::kLog);
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.database.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Status s =
        ClientError(p.database + ": " +
                    (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return s;
  }
  // Another process holding the file briefly (a second run, a test probe)
  // makes statements wait instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  return std::unique_ptr<Connection>(new SqliteConnection(db));
}

}  // namespace quillfen
