// The PostgreSQL session: one transaction per migration sent as one text,
// an advisory run lock, host and port lists.
#ifndef QUILLFEN_SESSION_POSTGRES_SESSION_H_
#define QUILLFEN_SESSION_POSTGRES_SESSION_H_

#include <cstdint>
#include <string>

#include "session/session.h"

namespace quillfen {

class PostgresStruct : public SqlSession {
 public:
  // The catalogue and console must outlive the session.
  PostgresStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty: 5432),
  // DbUsername, DbName, TLS as SslMode says and the URL's libpq options;
  // the password is the caller's to add.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The advisory lock key of the run lock for database `db`, history
  // table `table` and run schema `schema` ("" for none): a 64-bit hash of
  // the names, so that two schemas' runs never wait for each other.
  static int64_t RunLockKey(const std::string& db, const std::string& table,
                            const std::string& schema = "");

  // The advisory lock key under which table `table` is created: a 64-bit
  // hash of its name, apart from every run lock's key.
  static int64_t CreateTableKey(const std::string& table);

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c,
                                           const Secret& password,
                                           bool read_only,
                                           int connect_timeout) const override;
  std::string Address(const Config& c) const override;
  // to_regclass of the quoted name, in the run's schema when there is one:
  // the table as the history statements find it.
  Result<bool> TableExists(const std::string& table) override;
  std::string HistoryKeyQuery() const override;
  Status PrepareSchema(bool create) override;

 private:
  // The quoted `table`, after the quoted run schema and "." when there is
  // one.
  std::string OwnTableName(const std::string& table) const;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_POSTGRES_SESSION_H_
