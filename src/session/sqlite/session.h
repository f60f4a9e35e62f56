// The SQLite session: DbName names the database file (created when
// missing; no host, port or user), each migration in BEGIN IMMEDIATE, and
// a run lock on a file beside the database.
#ifndef QUILLFEN_SESSION_SQLITE_SESSION_H_
#define QUILLFEN_SESSION_SQLITE_SESSION_H_

#include <string>

#include "session/session.h"

namespace quillfen {

class SQLiteStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  SQLiteStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: the file DbName; nothing else.
  static ConnectParams ConnectParamsFor(const Config& c);
  // The run lock's file for database file `db`: `db` + "-quillfen-lock".
  static std::string LockFilePath(const std::string& db);

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c,
                                           const Secret& password,
                                           bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // Looked up in sqlite_master, the name compared as SQLite resolves table
  // names (ASCII letter case ignored).
  Result<bool> TableExists(const std::string& table) override;
  std::string HistoryKeyQuery() const override;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SQLITE_SESSION_H_
