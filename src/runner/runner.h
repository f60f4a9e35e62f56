// The up, down, redo and status actions over the migration files of a
// directory. One connection serves
// a Runner's whole life; it is opened on first use and closed with the
// Runner, which also releases the run lock.
#ifndef QUILLFEN_RUNNER_RUNNER_H_
#define QUILLFEN_RUNNER_RUNNER_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/direction.h"
#include "common/document_format.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dialect/mig_interface.h"
#include "document/migration.h"
#include "document/migration_file.h"
#include "runner/migration_batch.h"
#include "runner/pass_plan.h"
#include "runner/squash_record.h"
#include "runner/status_json.h"

namespace quillfen {

// What up, down and redo check of the migration files against the history
// before they change anything.
struct HistoryChecks {
  // -allowModified: run although applied files no longer match their
  // recorded checksums.
  bool allow_modified = false;
  // -strictOrder: an up pass refuses pending files older than the newest
  // recorded version instead of applying them.
  bool strict_order = false;
};

class Runner {
 public:
  // References must outlive the runner. The runner keeps its own copy of
  // `config`, whose password it wipes once connected; `db_type` and
  // `format` are its DbType and MigrationOutputFormat as parsed.
  Runner(Config config, DbType db_type, DocumentFormat format,
         const Catalogue& catalogue, Console& console, RunSafety safety = {},
         ConnectOptions connect = {}, PassShape shape = {},
         HistoryChecks checks = {});
  // Rolls back a pass's transaction that Finish did not end, and releases
  // the run lock.
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // One pass in `direction`. `lAction` is the action word as typed
  // ("redo"/"r" marks a redo pass); `argArray` the positional arguments,
  // action word first. A redo is a down pass then an up pass on the same
  // Runner.
  //
  // Prints the [INFO] line "Reading migration files...", then per handled
  // file the [RUNNING] piece (no line end) and, after it was applied or
  // reversed (or found already recorded by "up"), the [SUCCESS] line
  // "<path> Migrated UP." / "... DOWN.". With no migration files it prints
  // "No migration files present." and succeeds.
  //
  // "up" applies every listed (or named) file whose version is not
  // recorded, ascending; a recorded named version prints
  // "<id> -> Its already executed.". "down" reverses only recorded versions,
  // newest first; unrecorded files are passed over silently and not counted.
  // The recorded versions are read once per pass and kept up to date here.
  //
  // Safe runs: after connecting, the first pass takes the run lock
  // (MigInterface::LockRun; it is held until the Runner goes, so both passes
  // of a redo run under it) and only then reads the history. Each migration
  // is one MigrationStep: one transaction on PostgreSQL and SQLite (unless
  // safety.transactions is false), and on SQLite the version is read again
  // under the write lock, so a file another run applied (or reversed)
  // meanwhile is treated as recorded (or unrecorded).
  //
  // Failures, returned for the dispatcher to print: missing
  // database name or (for any type but "sqlite3") user name; the argument
  // errors of PlanPass; an invalid migration file (LoadMigrationFile: the
  // run stops there before its [RUNNING] piece, files before it stay
  // handled); the run lock not taken within safety.lock_timeout; every
  // database failure, as the dialect reports it, or as PartialFailureReport
  // where part of the failed file stays applied (a failed file is not
  // recorded and gets no [SUCCESS] line).
  //
  // Checksums: the first pass makes the checksum table when it is missing
  // (saying so in an [INFO] line; a dry run only reads it) and reads it
  // after the history. Before anything runs, every listed file whose version
  // (as its name gives it) is recorded with a checksum is read and hashed;
  // when any no longer matches, the run fails (kRefused) naming each such
  // file and the ways out, unless checks.allow_modified. An up pass records
  // the checksum of each file it applies (the bytes it decoded), a down
  // pass removes it. With checks.strict_order an up pass refuses (kRefused),
  // before it applies anything, the pending files of its plan whose version
  // is smaller than the greatest recorded one, naming each.
  //
  // Passes of other shapes (shape given to the constructor):
  //   dry run: the session is opened read-only and the history read as
  //     status reads it (no lock; a missing history table, said in an
  //     [INFO] line, counts every file as pending); for each migration that
  //     would run, the [RUNNING] piece, "Would run ID :  <id>" and every
  //     statement it would send are printed, and nothing is sent; the
  //     recorded versions are kept here across the passes of a redo;
  //   one transaction (rehearsal, single transaction): after the run lock
  //     the first pass opens the transaction of all passes
  //     (MigInterface::BeginPass); Finish ends it.
  Status migrateUpDown(Direction direction, const std::string& lAction,
                       const std::vector<std::string>& argArray);

  // After the passes: `passes` is what they returned. A dry run prints
  // "[INFO] Dry run: nothing was changed."; a rehearsal rolls its
  // transaction back and prints that it did; a single transaction commits
  // and prints "[INFO] Committed the whole pass in one transaction.".
  // When `passes` failed, the transaction is rolled back and the error is
  // returned with a line saying that nothing of the pass was kept. Returns
  // `passes` for the other shapes.
  Status Finish(Status passes);

  // The status action, read-only (an SQLite file is opened read-only; the
  // history table is never created). Prints one line per migration file in
  // version order and then the recorded versions whose file is missing
  // (StatusLines), "No migration files present." instead when there are
  // neither, and the [INFO] line StatusSummary. When the history table does
  // not exist it says so in an [INFO] line first and counts every file as
  // pending. With `exit_code` returns Status::Modified() when an applied
  // file is modified, else Status::Pending() when files are pending. Fails
  // as ReadStatus does, before anything is printed.
  Status migrationStatus(bool exit_code);

  // What the status action lists, read-only as above, printing nothing.
  // Fails on the precondition of migrateUpDown, an invalid migration file
  // (LoadMigrationFile) and database errors.
  Result<StatusReport> ReadStatus();

  // ---- Mending the history (history_commands.cc) ----
  // Each connects, takes the run lock, reads the history and the checksum
  // table (making it when missing, as up does), checks everything before it
  // changes anything, then makes all its changes in one transaction
  // (MigInterface::ChangeHistory) and prints one [SUCCESS] line per version
  // changed. Nothing runs a migration. Failures change nothing: the
  // precondition of migrateUpDown, invalid migration files, kRefused as
  // said below, and the database's errors.
  //
  // "repair": records the checksum of every applied file whose checksum is
  // missing (unverified) or differs (modified).
  Status Repair();
  // "mark VERSION...": records the named versions as applied, with their
  // files' checksums. Versions are typed as up takes them; kRefused when a
  // version names no file or is recorded already, naming each.
  Status Mark(const std::vector<std::string>& versions);
  // "unmark VERSION...": removes the records of the named versions
  // (history and checksum rows); kRefused when one is not recorded.
  Status Unmark(const std::vector<std::string>& versions);
  // "baseline VERSION": marks every migration file whose version is not
  // greater than VERSION's and that is not recorded; kRefused when VERSION
  // names no file.
  Status Baseline(const std::string& version);
  // "unlock": connects (as the actions that write do) and removes the row
  // of the table lock (-lockMode=table), whoever holds it, printing whose
  // it was, or an [INFO] line when there is none. Takes no lock itself.
  Status Unlock();

  // The run's session once a pass has connected, else null: what the
  // passes left can be read through it (-schemaFile) while the run lock is
  // still held.
  MigInterface* session() const { return db_.get(); }
  // True when the passes applied or reversed a migration that stays so:
  // never for a dry run or a rehearsal, for a single transaction once
  // Finish has committed it.
  bool changed() const;

 private:
  using VersionSet = std::unordered_set<std::string>;

  // The precondition of migrateUpDown: a database name, and a user name for
  // any type but "sqlite3".
  Status CheckSettings() const;
  // The run's one dialect, opened with setDB on first call (read-only for
  // a dry run).
  Result<MigInterface*> Dialect();
  // The recorded versions for a pass on `db`, as the shape reads them.
  Result<VersionSet> Recorded(MigInterface& db);
  // Makes (or, in a dry run, looks for) the checksum table and reads it
  // into checksums_.
  Status ReadChecksums(MigInterface& db);
  // kRefused naming the listed files whose recorded checksum does not
  // match, unless allowed; `listed` are the directory's migration files.
  Status RefuseModified(const std::vector<std::string>& listed,
                        const VersionSet& recorded);
  // kRefused naming the pending files of `plan` older than the newest
  // recorded version (-strictOrder).
  Status RefuseOutOfOrder(const PassPlan& plan, const VersionSet& recorded);
  // kRefused naming the baselines among the pending files of `plan` whose
  // squashed originals this database has partly applied: running one would
  // make their schema a second time.
  Status RefusePartlySquashed(const PassPlan& plan, const VersionSet& recorded);
  // kRefused when `version` (of `path`) is a baseline whose replaced
  // versions this database recorded one by one: its down would remove
  // their schema and leave them recorded.
  Status RefuseReversingSquashed(const std::string& path,
                                 const std::string& version,
                                 const VersionSet& recorded);
  // What the mending actions start with: the dialect, the run lock, the
  // recorded versions and checksums_.
  Result<VersionSet> OpenHistory();
  // Makes `changes` and prints `lines` once they are committed.
  Status Commit(const std::vector<HistoryChange>& changes,
                const std::vector<std::string>& lines);
  Status RunUp(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  Status RunDown(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  void WriteRunning(const std::string& path);
  void PrintMigrated(const std::string& path, Direction direction);

  Config config_;
  const DbType db_type_;
  const MigrationFiles files_;
  const Catalogue& catalogue_;
  Console& console_;
  const RunSafety safety_;
  const ConnectOptions connect_;
  const PassShape shape_;
  const HistoryChecks checks_;
  std::unique_ptr<MigInterface> db_;
  bool locked_ = false;      // db_ holds the run lock
  bool pass_begun_ = false;  // BeginPass was called
  // A dry run's history: read once, then kept as its passes would change it.
  std::optional<VersionSet> dry_recorded_;
  // Version to checksum, as the checksum table holds them and the passes
  // change them; read by the first pass.
  std::map<std::string, std::string> checksums_;
  bool checked_ = false;  // the first pass checked the files
  // What the check read, for the passes to decode (bounded in size).
  ReadFiles read_;
  bool history_missing_ = false;  // a dry run found no history table
  // The squashes of the migration directory, read with the checksums.
  std::map<std::string, SquashRecord> squashes_;
  int migrations_run_ = 0;  // sections that ran to their end
  bool committed_ = false;  // Finish committed the pass's transaction
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_RUNNER_H_
