/*
 * Picks the session class for a database type, connects it, and does the two jobs that start from
 * a fresh connection: creating the migration tables and waiting for a database. Both go through
 * setDB, which builds the session with NewDialect and then calls Init, so a caller gets an
 * initialised session or the error. Each job owns its session, which ends with the call.
 */
#include "session/selection.h"

#include "session/mysql/session.h"
#include "session/postgres/session.h"
#include "session/sqlite/session.h"

namespace quillfen {

std::unique_ptr<MigInterface> NewDialect(DbType db_type,
                                         const Catalogue& catalogue,
                                         Console& console) {
  switch (db_type) {
    case DbType::kPostgres:
      return std::make_unique<PostgresStruct>(catalogue, console);
    case DbType::kSQLite:
      return std::make_unique<SQLiteStruct>(catalogue, console);
    case DbType::kMySQL:
      // Leaves the switch for the return below, so that a value outside the enum also gets a
      // session, not a function end without a return.
      break;
  }
  return std::make_unique<MySQLStruct>(catalogue, console);
}

Result<std::unique_ptr<MigInterface>> setDB(DbType db_type,
                                            const Config& config,
                                            const Secret& password,
                                            const Catalogue& catalogue,
                                            Console& console,
                                            const ConnectOptions& options) {
  std::unique_ptr<MigInterface> mi = NewDialect(db_type, catalogue, console);
  // On failure the error goes back and mi destroys the session that was not initialised.
  QF_RETURN_IF_ERROR(mi->Init(config, password, options));
  return mi;
}

Status createMigration(DbType db_type, const Config& config, Secret password,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options, bool if_missing) {
  console.Flush();  // connecting may take a while
  Result<std::unique_ptr<MigInterface>> db =
      setDB(db_type, config, password, catalogue, console, options);
  // Replaced before the result is looked at, so a failed connection drops this copy too.
  password = Secret();  // connecting was its only use
  if (!db.ok()) return db.status();
  if (!if_missing) return (*db)->CreateMigrationTable();
  QF_ASSIGN_OR_RETURN(CreatedTables made, (*db)->CreateMissingTables());
  const std::string& history = config.MigrationTableName;
  const std::string& checksums = (*db)->writer().checksumTable();
  // Tested first: when both tables were made, only this message appears. The next branch therefore
  // means that the history table was there already.
  if (made.history) {
    console.Log("Table Created Successfully.");
  } else if (made.checksums) {
    console.PrintStatus(Label::kInfo, "Created the checksum table " +
                                          checksums +
                                          " beside the existing history "
                                          "table " +
                                          history + ".");
  } else {
    console.PrintStatus(Label::kInfo, "The history table " + history +
                                          " and its checksum table " +
                                          checksums + " exist already.");
  }
  return Status::Ok();
}

Status WaitForDatabase(DbType db_type, const Config& config, Secret password,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options) {
  // Comes before the name check, so a database without a server succeeds even with an empty
  // DbName.
  if (!FactsOf(db_type).has_server) return Status::Ok();
  if (config.DbName.empty()) {
    return Status(ErrorKind::kSettings,
                  "No database name is given to wait for (-d, DbName, or a "
                  "database URL).");
  }
  console.Flush();  // connecting may take a while
  // Only the status is kept; the connected session is destroyed as this statement ends.
  return setDB(db_type, config, password, catalogue, console, options).status();
}

}  // namespace quillfen
