// A pass: the files listed (and, on the first pass, every file read and
// checked before anything runs, named versions or not: each valid, no
// version held by two files), the plan of what it handles (PlanPass), the
// session connected, the run lock taken and the pass begun (first pass
// only; both passes of a redo run under them), the history read (once per
// pass, and kept up to date here), the checks of the files against the
// history (checksums, a missing newest file, -strictOrder, names too long
// for the database), the preflight, then each migration in its unit
// (MigrationStep).
//
// Passes of other shapes: a dry run opens the session read-only, takes no
// lock, reads the history as status reads it (a missing history table
// counts every file as pending) and keeps it across the passes of a redo;
// a pass in one transaction (rehearsal, single transaction) opens it after
// the run lock and ends it in Finish.
#include "runner/runner.h"

#include <utility>

#include "runner/file_checks.h"
#include "runner/pass_names.h"
#include "runner/transaction_checks.h"
#include "session/selection.h"

namespace quillfen {
namespace {

// How many bytes of the files read before a run are kept for its passes to
// decode; past it, a pass reads a file again (the bound keeps the peak
// memory of large directories where it was).
constexpr size_t kReadAheadBytes = 2 << 20;

constexpr char kMissingSettings[] =
    "Either Database Name or Username is not mentioned, or both are missed "
    "to mention.";

}  // namespace

Runner::Runner(const RunOptions& options, Secret password,
               const Catalogue& catalogue, Console& console)
    : options_(options),
      config_(options.config),
      password_(std::move(password)),
      files_(config_, options.migration_format.value_or(DocumentFormat::kJson)),
      catalogue_(catalogue),
      console_(console),
      safety_(SafetyOf(options)),
      shape_(ShapeOf(options)) {}

Status Runner::CheckSettings() const {
  if (config_.DbName.empty() ||
      (config_.DbUsername.empty() && FactsOf(options_.db_type).has_server)) {
    return Status(ErrorKind::kSettings, kMissingSettings);
  }
  return Status::Ok();
}

Result<MigInterface*> Runner::Dialect() {
  if (!db_) {
    console_.Flush();  // connecting may take a while
    std::unique_ptr<MigInterface> db =
        NewDialect(options_.db_type, catalogue_, console_);
    const Config c = ConnectionConfig(options_);
    const ConnectOptions connect{options_.wait_timeout, interruption_,
                                 options_.sqlite_journal};
    Status opened = shape_.dry_run ? db->InitReadOnly(c, password_, connect)
                                   : db->Init(c, password_, connect);
    password_ = Secret();  // needed for connecting only
    if (!opened.ok()) return opened;
    db_ = std::move(db);
  }
  return db_.get();
}

Status Runner::LockAndBeginPass(MigInterface& db) {
  if (!lock_ && !shape_.dry_run) {
    QF_ASSIGN_OR_RETURN(lock_, db.LockRun(safety_));
  }
  if (!pass_) {
    QF_ASSIGN_OR_RETURN(pass_, db.BeginPass(safety_, shape_));
  }
  return Status::Ok();
}

Result<Runner::VersionSet> Runner::Recorded(MigInterface& db) {
  if (shape_.dry_run && dry_recorded_) return *dry_recorded_;
  if (shape_.dry_run) {
    QF_ASSIGN_OR_RETURN(bool exists, db.HistoryTableExists());
    if (!exists) {
      history_missing_ = true;
      console_.PrintStatus(Label::kInfo,
                           "The history table " + config_.MigrationTableName +
                               " does not exist yet, so no migration is "
                               "applied (\"quillfen create\" creates it).");
      return VersionSet{};
    }
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::string> versions, db.RecordedVersions());
  return VersionSet(versions.begin(), versions.end());
}

// What is kept of the files' bytes is what the pass reaches first.
Status Runner::TakeInventory(const std::vector<std::string>& listed,
                             Direction direction) {
  if (inventory_) return Status::Ok();
  const FileInventory::Keep keep = direction == Direction::kDown
                                       ? FileInventory::Keep::kNewest
                                       : FileInventory::Keep::kOldest;
  QF_ASSIGN_OR_RETURN(
      FileInventory inventory,
      FileInventory::Read(files_, listed, &read_, kReadAheadBytes, keep));
  inventory_ = std::move(inventory);
  return Status::Ok();
}

Status Runner::Up(const std::vector<std::string>& words) {
  return Stopped(Finish(migrateUpDown(Direction::kUp, false, words)));
}

Status Runner::Down(const std::vector<std::string>& words) {
  return Stopped(Finish(migrateUpDown(Direction::kDown, false, words)));
}

Status Runner::Redo(const std::vector<std::string>& words) {
  redo_down_ = true;
  Status passes = migrateUpDown(Direction::kDown, true, words);
  redo_down_ = false;
  if (passes.ok()) passes = migrateUpDown(Direction::kUp, true, words);
  return Stopped(Finish(std::move(passes)));
}

Status Runner::migrateUpDown(Direction direction, bool redo,
                             const std::vector<std::string>& words) {
  QF_RETURN_IF_ERROR(CheckSettings());
  if (!Quiet()) {
    console_.PrintStatus(Label::kInfo, "Reading migration files...");
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files_.migrationFiles(direction));
  if (listed.empty()) {
    console_.Print("No migration files present.");
    return Status::Ok();
  }
  std::vector<std::string> every;
  if (!inventory_) every = listed;
  // A redo's up pass applies again what its down pass reverses, and what
  // is pending: both are checked before the down pass sends anything.
  std::optional<std::vector<std::string>> redo_listed;
  if (direction == Direction::kDown && redo) redo_listed = listed;
  QF_ASSIGN_OR_RETURN(PassPlan plan, PlanPass(files_, direction, redo, words,
                                              std::move(listed)));
  QF_RETURN_IF_ERROR(TakeInventory(every, direction));
  std::vector<std::string>().swap(every);

  QF_ASSIGN_OR_RETURN(MigInterface * db, Dialect());
  QF_RETURN_IF_ERROR(LockAndBeginPass(*db));
  if (!checked_) QF_RETURN_IF_ERROR(CreateMissingTables(*db));
  QF_ASSIGN_OR_RETURN(VersionSet recorded, Recorded(*db));
  QF_RETURN_IF_ERROR(CheckInFlight(recorded));
  QF_RETURN_IF_ERROR(CheckPlan(direction, redo, plan, recorded,
                               redo_listed ? &*redo_listed : nullptr, *db));
  if (shape_.one_transaction && !shape_.dry_run && !held_checked_) {
    held_checked_ = true;
    QF_ASSIGN_OR_RETURN(
        std::vector<PlannedSection> planned,
        SectionsToRun(files_, direction, redo, words, plan, recorded, &read_));
    QF_RETURN_IF_ERROR(
        RefuseOutsideTransaction(planned, db->writer(), shape_.rehearsal));
    KeepDecoded(std::move(planned), read_);
  }
  if (preflight_) {
    const Preflight once = std::exchange(preflight_, nullptr);
    QF_ASSIGN_OR_RETURN(
        std::vector<PlannedSection> planned,
        SectionsToRun(files_, direction, redo, words, plan, recorded));
    QF_RETURN_IF_ERROR(once(planned, *db));
  }
  Status s = direction == Direction::kDown ? RunDown(plan, *db, recorded)
                                           : RunUp(plan, *db, recorded);
  if (shape_.dry_run) dry_recorded_ = std::move(recorded);
  return s;
}

Status Runner::CheckInFlight(const VersionSet& recorded) {
  if (!lock_) return Status::Ok();
  const std::string in_flight = lock_->InFlight();
  const size_t blank = in_flight.find(' ');
  if (blank == std::string::npos) return Status::Ok();
  const bool up = in_flight.substr(0, blank) == "up";
  const std::string version = in_flight.substr(blank + 1);
  if (recorded.contains(version) == up) return lock_->SettleInFlight();
  return Status(
      ErrorKind::kMigrationFailed,
      "The run this one took the run lock over from was " +
          std::string(up ? "applying " : "reversing ") + version +
          " with statements that cannot be rolled back, and stopped before "
          "it was " +
          (up ? "recorded" : "removed from the history") + ".\n" + version +
          " may have taken effect: check it, then quillfen mark " + version +
          " or unmark " + version);
}

Status Runner::CheckPlan(Direction direction, bool redo, const PassPlan& plan,
                         const VersionSet& recorded,
                         const std::vector<std::string>* redo_listed,
                         MigInterface& db) {
  if (!checked_) {
    QF_RETURN_IF_ERROR(ReadChecksums(db));
    QF_RETURN_IF_ERROR(RefuseModified(recorded));
    checked_ = true;
  }
  if (direction == Direction::kDown && !plan.force) {
    QF_RETURN_IF_ERROR(RefuseMissingNewest(plan, recorded, redo));
  }
  if (direction == Direction::kUp && options_.strict_order) {
    QF_RETURN_IF_ERROR(RefuseOutOfOrder(plan, recorded));
  }
  if (direction == Direction::kUp) {
    QF_RETURN_IF_ERROR(RefusePartlySquashed(plan, recorded));
  }
  return CheckPassNames(files_, db.writer(),
                        PassNames{plan.files, direction, recorded,
                                  plan.reverse_limit, redo_listed},
                        read_);
}

Status Runner::CreateMissingTables(MigInterface& db) {
  if (!options_.auto_create || shape_.dry_run) return Status::Ok();
  QF_ASSIGN_OR_RETURN(CreatedTables made, db.CreateMissingTables());
  const std::string& checksums = db.writer().checksumTable();
  if (made.history) {
    console_.PrintStatus(
        Label::kInfo,
        "Created the history table " + config_.MigrationTableName +
            (made.checksums ? " and its checksum table " + checksums : "") +
            ".");
  } else if (made.checksums) {
    console_.PrintStatus(Label::kInfo, ChecksumTableCreatedLine(checksums));
  }
  return Status::Ok();
}

// A failed pass rolls the pass's transaction back and says that nothing of
// it was kept, or, where a migration ended that transaction early, that
// changes may have been kept.
Status Runner::Finish(Status passes) {
  if (pass_ == nullptr) return passes;
  const bool one_transaction = shape_.one_transaction && !shape_.dry_run;
  if (!passes.ok()) {
    pass_->Rollback();
    if (!one_transaction) return passes;
    if (pass_->ended_early()) {
      return Status(passes.kind(), passes.message() + MayHaveBeenKept());
    }
    return Status(passes.kind(),
                  passes.message() +
                      (shape_.rehearsal
                           ? "\nThe rehearsal was rolled back: nothing of it "
                             "was kept."
                           : "\nThe whole pass was rolled back: none of its "
                             "migrations was applied."));
  }
  if (Status ended = pass_->Commit(); !ended.ok()) {
    if (lock_) {
      if (std::optional<std::string> holder = lock_->LostTo()) {
        return Status(ErrorKind::kLock,
                      "lost the run lock to " + *holder +
                          ": the whole pass was rolled back, none of its "
                          "migrations was applied.");
      }
    }
    return Status(ended.kind(),
                  ended.message() +
                      (pass_->ended_early()
                           ? MayHaveBeenKept()
                           : "\nThe whole pass was rolled back: none of its "
                             "migrations was applied."));
  }
  committed_ = shape_.one_transaction && !shape_.rehearsal && !shape_.dry_run;
  if (shape_.dry_run) {
    console_.PrintStatus(Label::kInfo, "Dry run: nothing was changed.");
  } else if (shape_.rehearsal) {
    console_.PrintStatus(Label::kInfo,
                         "Rehearsal complete: every migration ran, and all of "
                         "it was rolled back; nothing was changed.");
  } else if (shape_.one_transaction) {
    console_.PrintStatus(Label::kInfo,
                         "Committed the whole pass in one transaction.");
  }
  return passes;
}

bool Runner::changed() const {
  if (applied_run_ + reversed_run_ == 0 || shape_.dry_run || shape_.rehearsal)
    return false;
  return !shape_.one_transaction || committed_;
}

std::string Runner::MayHaveBeenKept() const {
  return std::string(shape_.rehearsal ? "\nThe rehearsal was rolled back"
                                      : "\nThe pass was rolled back") +
         ", but changes may have been kept: a migration's stored SQL ended "
         "the pass's transaction, and what ran outside it (a transaction of "
         "its own, a statement that cannot be rolled back) is not undone "
         "with it. Check the database before running again.";
}

Result<FileInventory> Runner::DirectoryInventory() const {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files_.migrationFiles(Direction::kUp));
  return FileInventory::Read(files_, listed);
}

}  // namespace quillfen
