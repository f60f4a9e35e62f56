// Scratch databases: made by quillfen for one run, on the server of the
// target (MySQL and PostgreSQL: CREATE DATABASE with a generated name on
// the connection to the configured database; PostgreSQL with -schema: a
// scratch schema in the configured database, CREATE SCHEMA, so that a
// tenant's login needs no right to create databases), or in memory
// (SQLite), and
// dropped when the run is done with them, also when it fails. Nothing but
// a database this object created is ever dropped. Migrations replayed
// there print nothing: their sessions write to a console of their own.
#ifndef QUILLFEN_SCRATCH_SCRATCH_SERVER_H_
#define QUILLFEN_SCRATCH_SCRATCH_SERVER_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/secret.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "schema/schema.h"
#include "session/mig_interface.h"

namespace quillfen {

class ScratchServer;

// One scratch database and a session on it, whose history table exists.
class ScratchDatabase {
 public:
  // Closes the session, then has the server drop the database.
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  MigInterface& session() { return *session_; }
  // Its name on the server (":memory:" for SQLite).
  const std::string& name() const { return name_; }
  // Its schema, without the history tables.
  Result<Schema> ReadSchema();

 private:
  friend class ScratchServer;
  ScratchDatabase(ScratchServer& server, std::string name,
                  std::unique_ptr<MigInterface> session);

  ScratchServer& server_;
  std::string name_;
  std::unique_ptr<MigInterface> session_;
};

class ScratchServer {
 public:
  // Ready to make scratch databases for `db_type` with the settings of
  // `config` and `password` (kept for connecting to them): for MySQL and
  // PostgreSQL connects to the configured database (a server that takes
  // writes), failing as Init does. For SQLite connects nowhere. `console`
  // is where a scratch database that could not be dropped is named;
  // `catalogue` must outlive the server.
  static Result<std::unique_ptr<ScratchServer>> Open(
      DbType db_type, Config config, Secret password,
      const Catalogue& catalogue, Console& console,
      const ConnectOptions& connect);
  ~ScratchServer();
  ScratchServer(const ScratchServer&) = delete;
  ScratchServer& operator=(const ScratchServer&) = delete;

  DbType db_type() const { return db_type_; }
  // The session on the configured database that makes the scratch
  // databases; null for SQLite.
  MigInterface* host() { return host_.get(); }

  // A new, empty scratch database, named quillfen_scratch_ and 16 random
  // hexadecimal digits (a CREATE without IF NOT EXISTS, so a name that is
  // taken fails and is never dropped), with the history table made in it.
  // Fails (kDatabase) with the server's error, saying that the user needs
  // the right to create databases. With a schema (PostgreSQL) the same as
  // a schema of the configured database, its session's search_path.
  Result<std::unique_ptr<ScratchDatabase>> Create();

  // The names of the scratch databases this server created, in order (none
  // for SQLite): each is dropped when its ScratchDatabase goes.
  const std::vector<std::string>& created() const { return created_; }

 private:
  friend class ScratchDatabase;
  ScratchServer(DbType db_type, Config config, Secret password,
                const Catalogue& catalogue, Console& console);
  // Drops the scratch database `name` this server created; a failure is
  // said on the console in an [INFO] line naming it.
  void Drop(const std::string& name);
  // True when scratch databases are schemas of the configured database.
  bool InSchemas() const;
  // CREATE SCHEMA of a new scratch name on the host; the name.
  Result<std::string> CreateSchema();

  const DbType db_type_;
  Config config_;
  Secret password_;
  const Catalogue& catalogue_;
  Console& console_;
  std::unique_ptr<MigInterface> host_;
  std::vector<std::string> created_;
  // Where the scratch sessions print: nowhere.
  std::ostream quiet_stream_{nullptr};
  SystemClock clock_;
  Console quiet_{quiet_stream_, quiet_stream_, clock_};
};

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_SCRATCH_SERVER_H_
