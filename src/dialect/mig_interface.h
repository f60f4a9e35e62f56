// The dialect interface: one per database kind, owning the run's one
// connection (`Db`) and the history table name (`migrationTableName`).
#ifndef QUILLFEN_DIALECT_MIG_INTERFACE_H_
#define QUILLFEN_DIALECT_MIG_INTERFACE_H_

#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

// Every operation that needs the database fails with a kRuntime Status
// (Report::kLog, the server's message) before Init has succeeded or when a
// statement fails; context lines named below are logged through the
// dialect's Console before the error is returned.
class MigInterface {
 public:
  virtual ~MigInterface() = default;

  // Creates the history table (no clause tolerating an existing one); logs
  // "Table Created Successfully.".
  virtual Status CreateMigrationTable() = 0;
  // The greatest recorded version, or "" when none. On failure logs
  // "<table> table doesn't exists" first.
  virtual Result<std::string> GetLastMigrationNo() = 0;
  // Copies the settings, opens the connection, sets the identifier quote.
  // A second Init replaces (and closes) the first connection.
  virtual Status Init(const Config& c) = 0;
  // Executes section `mig` of `lm` in direction `updown` ("up" / "down"):
  // prints "Executing ID :  <id>", runs the generated statement(s) and the
  // stored SQL (each printed with the dialect's prefix), then inserts or
  // deletes the history row. Deciding whether to hand a file over (recorded
  // or not, valid version) is the caller's job: no history query is made
  // here and `force` is not used. An `lm.ID` that reads as the integer 0
  // (empty, not an integer, all zeros) is skipped silently. The first
  // failing statement ends the section with its error and the history row
  // is left unchanged (earlier statements stay applied). A section with
  // more than one statement-yielding record fails before anything runs,
  // with a message naming the section; an unknown type fails as in
  // ReturnQuery.
  virtual Status ProcessNow(const Migration& lm, const UpDown& mig,
                            const std::string& updown, bool force) = 0;

  // Every recorded version, ascending byte order (one query). On failure
  // logs "<table> table doesn't exists" first.
  virtual Result<std::vector<std::string>> RecordedVersions() = 0;
  // True when `id` is recorded. On failure logs "couldn't able to execute
  // the check version query..." first.
  virtual Result<bool> checkMigrationExecutedForID(const std::string& id) = 0;
  // The statement(s) generated from the section's operation records (stored
  // SQL excluded); empty when the section holds none. One statement, except
  // an add-column or drop-column record with several columns on SQLite (one
  // per column). Works uninitialised (bare names, empty index prefix and
  // suffix). Fails with "UnSupported DataType" (kRuntime, Report::kPlain)
  // for an unknown type, and (kRuntime, Report::kErrorLine) when more than
  // one record would yield a statement.
  virtual Result<std::vector<std::string>> ReturnQuery(
      const UpDown& mig) const = 0;
};

// A new, uninitialised dialect for a database type: "postgres" gives
// PostgreSQL, "sqlite3" SQLite, anything else MySQL.
// The catalogue must outlive the dialect.
std::unique_ptr<MigInterface> NewDialect(const std::string& db_type,
                                         const Catalogue& catalogue,
                                         Console& console);
// NewDialect(config.DbType) followed by Init(config).
Result<std::unique_ptr<MigInterface>> setDB(const Config& config,
                                            const Catalogue& catalogue,
                                            Console& console);

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_MIG_INTERFACE_H_
