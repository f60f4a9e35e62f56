// The up, down, redo and status actions, and the changes of the history
// that run no migration, over the migration files of a directory. One
// connection serves a Runner's whole life: opened on first use, closed
// with the Runner, which also releases the run lock and rolls back a
// pass's transaction it did not commit. README.md says what each action
// prints and refuses; runner.cc says how a pass goes.
#ifndef QUILLFEN_RUNNER_RUNNER_H_
#define QUILLFEN_RUNNER_RUNNER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/console.h"
#include "common/direction.h"
#include "common/interruption.h"
#include "common/run_options.h"
#include "common/secret.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"
#include "document/migration_file.h"
#include "runner/file_inventory.h"
#include "runner/migration_batch.h"
#include "runner/migration_step.h"
#include "runner/pass_plan.h"
#include "runner/planned_sections.h"
#include "runner/squash_record.h"
#include "runner/status_json.h"
#include "runner/stop_report.h"
#include "session/mig_interface.h"

namespace quillfen {

class Runner {
 public:
  // `options`, the catalogue and the console must outlive the runner;
  // `options.migration_format` must be set (MigrationFormat checks it).
  // `password` is kept until the runner has connected.
  Runner(const RunOptions& options, Secret password, const Catalogue& catalogue,
         Console& console);
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // The actions up, down and redo, `words` those after the action word
  // (versions; for down a count): each its passes, then the end of a
  // pass's one transaction (rehearsal, single transaction) and the closing
  // [INFO] line of a pass of another shape. Fails before anything runs
  // where README.md's "Safe runs" and "Integrity of the history" say so,
  // and with every database failure.
  Status Up(const std::vector<std::string>& words);
  Status Down(const std::vector<std::string>& words);
  Status Redo(const std::vector<std::string>& words);

  // What the first pass calls once, after the history was read and the
  // files checked and before it runs anything: the sections the passes are
  // about to run and the session. Its failure ends the run there.
  using Preflight = std::function<Status(
      const std::vector<PlannedSection>& sections, MigInterface& db)>;
  void SetPreflight(Preflight preflight) { preflight_ = std::move(preflight); }

  // Where a signal asks the run to stop (null: nobody asks; it must
  // outlive the runner). Once it is requested, the session cancels the
  // migration statement running, no further migration starts, the run
  // lock is released, and up, down and redo fail with StoppedRunReport's
  // report (of the signal's kind) whatever they ran into.
  void SetInterruption(Interruption* interruption) {
    interruption_ = interruption;
  }

  // A rehearsal's trace (PostgreSQL): every statement of the migrations it
  // ran so far.
  const std::vector<StatementTrace>& trace() const { return trace_; }

  // The status action, read-only (an SQLite file is opened read-only; the
  // history table is never created): one line per migration file, then the
  // recorded versions without a file, then a summary. With `exit_code`
  // returns Status::Modified() when an applied file is modified, else
  // Status::Pending() when files are pending. `read`, when given, gets what
  // was read.
  Status migrationStatus(bool exit_code, StatusReport* read = nullptr);
  // What the status action lists, printing nothing.
  Result<StatusReport> ReadStatus();

  // After up, down or redo failed with `failure` (and what followed them
  // is done): releases the run lock at once, and where its row could not
  // be removed (the node lost quorum, the connection broke) adds to the
  // failure that it is left and that "quillfen unlock" removes it.
  Status Released(Status failure);

  // The run's session once a pass has connected, else null: what the
  // passes left can be read through it (-schemaFile) while the run lock is
  // still held.
  MigInterface* session() const { return db_.get(); }
  // True when the passes applied or reversed a migration that stays so:
  // never for a dry run or a rehearsal, for a single transaction once
  // Finish has committed it.
  bool changed() const;
  // How many migrations the passes in `direction` ran to their end so far
  // (in a dry run: would have run), kept or not.
  int migrations_run(Direction direction) const {
    return direction == Direction::kUp ? applied_run_ : reversed_run_;
  }

  // ---- Mending the history (history_commands.cc) ----
  // Each checks everything before it changes anything, under the run lock,
  // then makes all its changes in one transaction and prints one [SUCCESS]
  // line per version; nothing runs a migration. kRefused names what does
  // not hold.
  //
  // "repair": records the checksum of every applied file whose checksum is
  // missing or differs.
  Status Repair();
  // "mark VERSION...": records the named versions as applied.
  Status Mark(const std::vector<std::string>& versions);
  // "unmark VERSION...": removes the records of the named versions.
  Status Unmark(const std::vector<std::string>& versions);
  // "baseline VERSION": marks every file up to VERSION's not recorded yet.
  Status Baseline(const std::string& version);
  // "unlock": removes the table lock's row, whoever holds it.
  Status Unlock();

 private:
  using VersionSet = std::unordered_set<std::string>;

  // One pass in `direction`; `redo` marks a pass of redo.
  Status migrateUpDown(Direction direction, bool redo,
                       const std::vector<std::string>& words);
  // After the passes (`passes` is what they returned): ends the pass's
  // transaction and says how it ended.
  Status Finish(Status passes);
  // After Finish: `passes` as it is, or, when a signal asked the run to
  // stop, the report of what the run did, the run lock released first.
  Status Stopped(Status passes);
  // Releases the run lock now, and says (what a failure gets added) when
  // its row is left behind; "" when it is not (or the lock was no row).
  std::string ReleaseLock();
  // The signal that asks the run to stop; nullopt for none.
  std::optional<Interrupt> StopAsked() const;
  // When a signal asks the run to stop: notes `due` (the versions the pass
  // still had to run, in order) and fails, of the signal's kind; else OK.
  Status StopBefore(std::vector<std::string> due, Direction direction);
  // Notes `due` as what the pass in `direction` did not run.
  void NoteNotRun(std::vector<std::string> due, Direction direction);
  // After migration `version` failed in `step` while a signal asks the
  // run to stop: notes it as in flight, and `due` as not run.
  void NoteStopped(const MigrationStep& step, const std::string& version,
                   Direction direction, std::vector<std::string> due);
  // The versions of `plan`'s files from `from` on that the pass in
  // `direction` would still run (up: not in `recorded`; down: in it, as
  // many as its limit leaves after `reversed`).
  std::vector<std::string> DueFrom(const PassPlan& plan, std::size_t from,
                                   const VersionSet& recorded,
                                   Direction direction, int reversed) const;
  // The precondition of every action that connects: a database name, and a
  // user name where the database has a server.
  Status CheckSettings() const;
  // The run's one session, connected on the first call (read-only for a
  // dry run).
  Result<MigInterface*> Dialect();
  // The run lock and the pass, taken by the first pass.
  Status LockAndBeginPass(MigInterface& db);
  // The checks of a pass's files against the history, before anything
  // runs (the first pass also reads and checks the checksums);
  // `redo_listed` is what the up pass of a redo will list.
  Status CheckPlan(Direction direction, bool redo, const PassPlan& plan,
                   const VersionSet& recorded,
                   const std::vector<std::string>* redo_listed,
                   MigInterface& db);
  // The recorded versions for a pass on `db`, as the shape reads them.
  Result<VersionSet> Recorded(MigInterface& db);
  Status TakeInventory(const std::vector<std::string>& listed,
                       Direction direction);
  Result<FileInventory> DirectoryInventory() const;
  Status CreateMissingTables(MigInterface& db);
  bool Quiet() const { return options_.quiet && !shape_.dry_run; }
  Status RunUp(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  Status RunDown(const PassPlan& plan, MigInterface& db, VersionSet& recorded);
  Result<MigrationStep::Unit> OpenUp(MigrationStep& step,
                                     const std::string& path,
                                     const Migration& m,
                                     const std::string& checksum,
                                     const VersionSet& recorded);
  void SayRan(const std::string& path, const std::string& version,
              Direction direction,
              std::chrono::steady_clock::time_point started, MigInterface& db,
              std::size_t& ran);
  // RunSectionOnce, and while it fails retriably (MigrationStep::retriable:
  // a lock wait ran out and nothing of the migration took effect) up to
  // safety_.db_lock_retries times again in a unit opened anew, after 1, 2,
  // 4... seconds, each announced in an [INFO] line (lock_retries.cc).
  Status RunSection(MigrationStep& step, MigrationStep::Unit unit,
                    const std::string& path, const Migration& m,
                    const UpDown& section, Direction direction,
                    const std::string& checksum);
  // Runs the section of `m` read from `path` in the unit `step` opened.
  Status RunSectionOnce(MigrationStep& step, MigrationStep::Unit unit,
                        const std::string& path, const Migration& m,
                        const UpDown& section, Direction direction,
                        const std::string& checksum);
  void ReportTrace(MigInterface& db, const std::string& version, bool print);
  std::string MayHaveBeenKept() const;
  void WriteRunning(const std::string& path);
  void PrintRecordedUp(const std::string& path, const std::string& version,
                       bool named);
  void PrintMigrated(const std::string& path, Direction direction);

  // ---- file_checks.cc ----
  Status ReadChecksums(MigInterface& db);
  Status RefuseModified(const VersionSet& recorded);
  Status RefuseMissingNewest(const PassPlan& plan, const VersionSet& recorded,
                             bool redo);
  Status RefuseOutOfOrder(const PassPlan& plan, const VersionSet& recorded);
  // A baseline of a squash: kRefused where this database applied part of
  // what it replaced (up), or all of it one by one (down).
  Status RefusePartlySquashed(const PassPlan& plan, const VersionSet& recorded);
  Status RefuseReversingSquashed(const std::string& path,
                                 const std::string& version,
                                 const VersionSet& recorded);

  // ---- history_commands.cc ----
  Result<InventoryEntry> FileOfPath(const FileInventory& files,
                                    const std::string& path) const;
  Result<VersionSet> OpenHistory(bool create = false);
  Status Commit(const std::vector<HistoryChange>& changes,
                const std::vector<std::string>& lines);

  const RunOptions& options_;
  const Config& config_;  // options_.config
  Secret password_;       // until connected
  const MigrationFiles files_;
  const Catalogue& catalogue_;
  Console& console_;
  const RunSafety safety_;
  const PassShape shape_;
  // Destroyed in this order: the pass, the lock, then the session.
  std::unique_ptr<MigInterface> db_;
  std::unique_ptr<RunLock> lock_;
  std::unique_ptr<PassTransaction> pass_;
  // A dry run's history: read once, then kept as its passes would change it.
  std::optional<VersionSet> dry_recorded_;
  // Version to checksum, as the checksum table holds them and the passes
  // change them; read by the first pass.
  std::map<std::string, std::string> checksums_;
  // The squashes of the migration directory, read with the checksums.
  std::map<std::string, SquashRecord> squashes_;
  // Sections that ran to their end, up and down.
  int applied_run_ = 0;
  int reversed_run_ = 0;
  bool committed_ = false;  // Finish committed the pass's transaction
  // Every migration file, read by the first pass before anything runs.
  std::optional<FileInventory> inventory_;
  bool checked_ = false;  // the first pass checked the files' checksums
  // What the inventory read, for the passes to decode (bounded in size).
  ReadFiles read_;
  bool history_missing_ = false;  // a dry run found no history table
  // A one-transaction pass checked that its migrations can all run in it.
  bool held_checked_ = false;
  Preflight preflight_;  // until the first pass calls it
  Interruption* interruption_ = nullptr;
  // What the passes kept, in the order they ran, and where a signal
  // stopped them: for the report of a stopped run.
  std::vector<std::string> applied_versions_;
  std::vector<std::string> reversed_versions_;
  StoppedRun stopped_;
  bool redo_down_ = false;  // the down pass of a redo runs
  std::vector<StatementTrace> trace_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_RUNNER_H_
