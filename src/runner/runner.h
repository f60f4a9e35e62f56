// The up, down, redo and status actions over the migration files of a
// directory. One connection serves
// a Runner's whole life; it is opened on first use and closed with the
// Runner, which also releases the run lock.
#ifndef QUILLFEN_RUNNER_RUNNER_H_
#define QUILLFEN_RUNNER_RUNNER_H_

#include <functional>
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
#include "runner/file_inventory.h"
#include "runner/migration_batch.h"
#include "runner/migration_step.h"
#include "runner/pass_plan.h"
#include "runner/planned_sections.h"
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

// What -autoCreate and -quiet ask of a run.
struct RunnerOptions {
  // up, down, redo, mark and baseline create the history table and its
  // checksum table where missing, before they read the history
  // (MigInterface::CreateMissingTables, in the pass's transaction when
  // there is one), saying so in one [INFO] line. A dry run never creates.
  bool auto_create = false;
  // up, down and redo print nothing for files already applied, neither
  // "Reading migration files..." nor the [RUNNING] pieces and statement
  // lines: one [SUCCESS] line per migration run, with how long it took
  // (MigratedInLine), and after each pass an [INFO] line
  // (QuietPassSummary). The error of a failed migration names its file. A
  // dry run prints as it always does.
  bool quiet = false;
};

class Runner {
 public:
  // References must outlive the runner. The runner keeps its own copy of
  // `config`, whose password it wipes once connected; `db_type` and
  // `format` are its DbType and MigrationOutputFormat as parsed.
  Runner(Config config, DbType db_type, DocumentFormat format,
         const Catalogue& catalogue, Console& console, RunSafety safety = {},
         ConnectOptions connect = {}, PassShape shape = {},
         HistoryChecks checks = {}, RunnerOptions options = {});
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
  // Before it connects, the first pass reads every listed file, named
  // versions or not (FileInventory: each valid, no version held by two
  // files); a pass then reads again only the files it may run.
  //
  // Failures, returned for the dispatcher to print, all but the database's
  // before anything runs: missing database name or (for any type but
  // "sqlite3") user name; the argument errors of PlanPass; an invalid
  // migration file or two files of one version (FileInventory::Read); a down
  // pass without named versions (down, down N, redo) when one of the
  // recorded versions it would reverse has no file (kRefused,
  // MissingNewestError); the run lock not taken within safety.lock_timeout;
  // every database failure, as the dialect reports it, or as
  // PartialFailureReport where part of the failed file stays applied (a
  // failed file is not recorded and gets no [SUCCESS] line).
  //
  // Checksums (MigrationFiles::Checksum): the first pass makes the checksum
  // table when it is missing (saying so in an [INFO] line; a dry run only
  // reads it) and reads it after the history. Before anything runs, every
  // listed file whose version (its document's ID) is recorded with a
  // checksum is compared with it; when any no longer matches, the run fails
  // (kRefused) naming each such file and the ways out, unless
  // checks.allow_modified. An up pass records the checksum of each file it
  // applies (of the bytes it decoded), a down pass removes it. With
  // checks.strict_order an up pass refuses (kRefused), before it applies
  // anything, the pending files of its plan whose version is smaller than the
  // greatest recorded one, naming each.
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
  // returned with a line saying that nothing of the pass was kept, or,
  // where a migration ended the pass's transaction early
  // (MigInterface::PassEndedEarly), that changes may have been kept.
  // Returns `passes` for the other shapes.
  Status Finish(Status passes);

  // What the first pass calls once, after the history was read and the
  // files checked and before it runs anything: the sections the passes are
  // about to run (SectionsToRun) and the session. Its failure ends the run
  // there, nothing run.
  using Preflight = std::function<Status(
      const std::vector<PlannedSection>& sections, MigInterface& db)>;
  void SetPreflight(Preflight preflight) { preflight_ = std::move(preflight); }

  // A rehearsal's trace (PostgreSQL): every statement of the migrations it
  // ran so far, each migration's also printed after its [SUCCESS] line
  // (TraceLines).
  const std::vector<StatementTrace>& trace() const { return trace_; }

  // The status action, read-only (an SQLite file is opened read-only; the
  // history table is never created). Prints one line per migration file in
  // version order and then the recorded versions whose file is missing
  // (StatusLines), "No migration files present." instead when there are
  // neither, and the [INFO] line StatusSummary. When the history table does
  // not exist it says so in an [INFO] line first and counts every file as
  // pending. With `exit_code` returns Status::Modified() when an applied
  // file is modified, else Status::Pending() when files are pending. Fails
  // as ReadStatus does, before anything is printed. `read`, when given, gets
  // what was read.
  Status migrationStatus(bool exit_code, StatusReport* read = nullptr);

  // What the status action lists, read-only as above, printing nothing.
  // Fails on the precondition of migrateUpDown, the failures of
  // FileInventory::Read (before connecting) and database errors.
  Result<StatusReport> ReadStatus();

  // ---- Mending the history (history_commands.cc) ----
  // Each but unmark first reads every migration file (FileInventory::Read,
  // failing as it fails). Each connects, takes the run lock, reads the
  // history and the checksum
  // table (making it when missing, as up does), checks everything before it
  // changes anything, then makes all its changes in one transaction
  // (MigInterface::ChangeHistory) and prints one [SUCCESS] line per version
  // changed; mark and baseline first make the history table too where it
  // is missing, with RunnerOptions::auto_create. Nothing runs a migration.
  // Failures change nothing: the precondition of migrateUpDown, invalid
  // migration files, kRefused as said below, and the database's errors.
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
  // How many migrations the passes ran to their end so far (in a dry run:
  // would have run), kept or not.
  int migrations_run() const { return migrations_run_; }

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
  // Reads every file of `listed` into inventory_ (FileInventory::Read),
  // keeping in read_ the bytes of the files a pass in `direction` reaches
  // first; once per Runner.
  Status TakeInventory(const std::vector<std::string>& listed,
                       Direction direction);
  // The inventory of every migration file of the directory.
  Result<FileInventory> DirectoryInventory() const;
  // kRefused naming the files of inventory_ whose recorded checksum does
  // not match, unless allowed.
  Status RefuseModified(const VersionSet& recorded);
  // A down pass without named versions: kRefused when one of the recorded
  // versions it would reverse (the reverse_limit newest) has no file in
  // inventory_, naming each, rather than reversing an older one instead.
  Status RefuseMissingNewest(const PassPlan& plan, const VersionSet& recorded,
                             bool redo);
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
  // The entry of the file at `path` (named on the command line): from
  // `files`, else read (MigrationFiles::Load).
  Result<InventoryEntry> FileOfPath(const FileInventory& files,
                                    const std::string& path) const;
  // What the mending actions start with: the dialect, the run lock, the
  // history and checksum tables made where missing when `create` and
  // options_.auto_create, the recorded versions and checksums_.
  Result<VersionSet> OpenHistory(bool create = false);
  // The tables of RunnerOptions::auto_create, made where missing.
  Status CreateMissingTables(MigInterface& db);
  // True when the run prints as RunnerOptions::quiet says.
  bool Quiet() const { return options_.quiet && !shape_.dry_run; }
  // RunSectionOnce, and while it fails retriably (MigrationStep::retriable:
  // a lock wait ran out and nothing of the migration took effect) up to
  // safety_.db_lock_retries times again, after 1, 2, 4... seconds, each
  // announced in an [INFO] line (lock_retries.cc).
  Status RunSection(MigrationStep& step, const std::string& path,
                    const Migration& m, const UpDown& section,
                    Direction direction, const std::string& checksum);
  // step.Run; in a quiet run with the statement lines muted and the error
  // naming the file.
  Status RunSectionOnce(MigrationStep& step, const std::string& path,
                        const Migration& m, const UpDown& section,
                        Direction direction, const std::string& checksum);
  // Makes `changes` and prints `lines` once they are committed.
  Status Commit(const std::vector<HistoryChange>& changes,
                const std::vector<std::string>& lines);
  Status RunUp(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  Status RunDown(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  // Keeps what `db` traced for migration `version`, just run, and with
  // `print` prints it.
  void ReportTrace(MigInterface& db, const std::string& version, bool print);
  // The closing line of a one-transaction pass whose transaction a
  // migration ended early.
  std::string MayHaveBeenKept() const;
  void WriteRunning(const std::string& path);
  // The lines of an up pass for a file whose `version` is recorded; `named`
  // adds "<version> -> Its already executed.".
  void PrintRecordedUp(const std::string& path, const std::string& version,
                       bool named);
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
  const RunnerOptions options_;
  std::unique_ptr<MigInterface> db_;
  bool locked_ = false;      // db_ holds the run lock
  bool pass_begun_ = false;  // BeginPass was called
  // A dry run's history: read once, then kept as its passes would change it.
  std::optional<VersionSet> dry_recorded_;
  // Version to checksum, as the checksum table holds them and the passes
  // change them; read by the first pass.
  std::map<std::string, std::string> checksums_;
  // Every migration file, read by the first pass before anything runs.
  std::optional<FileInventory> inventory_;
  bool checked_ = false;  // the first pass checked the files' checksums
  // A one-transaction pass checked that its migrations can all run in it.
  bool held_checked_ = false;
  // What the inventory read, for the passes to decode (bounded in size).
  ReadFiles read_;
  bool history_missing_ = false;  // a dry run found no history table
  // The squashes of the migration directory, read with the checksums.
  std::map<std::string, SquashRecord> squashes_;
  int migrations_run_ = 0;  // sections that ran to their end
  bool committed_ = false;  // Finish committed the pass's transaction
  Preflight preflight_;     // until the first pass calls it
  std::vector<StatementTrace> trace_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_RUNNER_H_
