#include "runner/runner.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/secrets.h"
#include "runner/file_checks.h"
#include "runner/file_inventory.h"
#include "runner/migration_batch.h"
#include "runner/migration_step.h"
#include "runner/pass_names.h"
#include "runner/quiet_lines.h"
#include "runner/status_listing.h"

namespace quillfen {
namespace {

// How many bytes of the files read before a run are kept for its passes to
// decode; past it, a pass reads a file again (the bound keeps the peak
// memory of large directories where it was).
constexpr size_t kReadAheadBytes = 2 << 20;

constexpr char kMissingSettings[] =
    "Either Database Name or Username is not mentioned, or both are missed "
    "to mention.";

// For each of `paths`: whether `inventory` holds it with a version that
// `recorded` holds (`applied`) or does not (!`applied`).
std::vector<bool> KnownAs(const FileInventory& inventory,
                          const std::vector<std::string>& paths,
                          const std::unordered_set<std::string>& recorded,
                          bool applied) {
  std::vector<bool> known(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::size_t file = inventory.Find(paths[i]);
    known[i] = file != FileInventory::kNotFound &&
               recorded.contains(inventory.version(file)) == applied;
  }
  return known;
}

bool MissingSettings(const Config& config, DbType db_type) {
  return config.DbName.empty() ||
         (config.DbUsername.empty() && FactsOf(db_type).has_server);
}

}  // namespace

Runner::Runner(Config config, DbType db_type, DocumentFormat format,
               const Catalogue& catalogue, Console& console, RunSafety safety,
               ConnectOptions connect, PassShape shape, HistoryChecks checks,
               RunnerOptions options)
    : config_(std::move(config)),
      db_type_(db_type),
      files_(config_, format),
      catalogue_(catalogue),
      console_(console),
      safety_(safety),
      connect_(connect),
      shape_(shape),
      checks_(checks),
      options_(options) {}

Status Runner::CheckSettings() const {
  if (MissingSettings(config_, db_type_)) {
    return Status(ErrorKind::kSettings, kMissingSettings);
  }
  return Status::Ok();
}

Runner::~Runner() {
  // A pass's transaction that Finish did not end is not kept.
  if (pass_begun_ && db_ != nullptr) db_->EndPass(false);
  if (locked_) db_->UnlockRun();
}

Result<MigInterface*> Runner::Dialect() {
  if (!db_) {
    console_.Flush();  // connecting may take a while
    std::unique_ptr<MigInterface> db =
        NewDialect(db_type_, catalogue_, console_);
    Status opened = shape_.dry_run ? db->InitReadOnly(config_, connect_)
                                   : db->Init(config_, connect_);
    WipeSecret(config_.DbPassword);  // needed for connecting only
    if (!opened.ok()) return opened;
    db_ = std::move(db);
  }
  return db_.get();
}

Result<Runner::VersionSet> Runner::Recorded(MigInterface& db) {
  if (shape_.dry_run && dry_recorded_) return *dry_recorded_;
  if (shape_.dry_run) {
    Result<bool> exists = db.HistoryTableExists();
    if (!exists.ok()) return exists.status();
    if (!*exists) {
      history_missing_ = true;
      console_.PrintStatus(Label::kInfo,
                           "The history table " + config_.MigrationTableName +
                               " does not exist yet, so no migration is "
                               "applied (\"quillfen create\" creates it).");
      return VersionSet{};
    }
  }
  Result<std::vector<std::string>> versions = db.RecordedVersions();
  if (!versions.ok()) return versions.status();
  return VersionSet(versions->begin(), versions->end());
}

Status Runner::TakeInventory(const std::vector<std::string>& listed,
                             Direction direction) {
  if (inventory_) return Status::Ok();
  // What is kept is what the pass reaches first.
  const FileInventory::Keep keep = direction == Direction::kDown
                                       ? FileInventory::Keep::kNewest
                                       : FileInventory::Keep::kOldest;
  Result<FileInventory> inventory =
      FileInventory::Read(files_, listed, &read_, kReadAheadBytes, keep);
  if (!inventory.ok()) return inventory.status();
  inventory_ = std::move(inventory).value();
  return Status::Ok();
}

Status Runner::migrateUpDown(Direction direction, const std::string& lAction,
                             const std::vector<std::string>& argArray) {
  QF_RETURN_IF_ERROR(CheckSettings());
  if (!Quiet())
    console_.PrintStatus(Label::kInfo, "Reading migration files...");
  Result<std::vector<std::string>> found = files_.migrationFiles(direction);
  if (!found.ok()) return found.status();
  std::vector<std::string> listed = std::move(found).value();
  if (listed.empty()) {
    console_.Print("No migration files present.");
    return Status::Ok();
  }
  std::vector<std::string> words;
  if (argArray.size() > 1) words.assign(argArray.begin() + 1, argArray.end());
  // Every file is read and checked before anything runs, whatever the pass
  // handles.
  std::vector<std::string> every;
  if (!inventory_) every = listed;
  const bool redo = IsRedo(lAction);
  // A redo's up pass applies again what its down pass reverses, and what
  // is pending: both are checked before the down pass sends anything.
  std::optional<std::vector<std::string>> redo_listed;
  if (direction == Direction::kDown && redo) redo_listed = listed;
  Result<PassPlan> plan =
      PlanPass(files_, direction, redo, words, std::move(listed));
  if (!plan.ok()) return plan.status();
  QF_RETURN_IF_ERROR(TakeInventory(every, direction));
  std::vector<std::string>().swap(every);

  Result<MigInterface*> db = Dialect();
  if (!db.ok()) return db.status();
  if (!locked_ && !shape_.dry_run) {
    QF_RETURN_IF_ERROR((*db)->LockRun(safety_));
    locked_ = true;
  }
  if (!pass_begun_) {
    QF_RETURN_IF_ERROR((*db)->BeginPass(safety_, shape_));
    pass_begun_ = true;
  }
  if (!checked_) QF_RETURN_IF_ERROR(CreateMissingTables(**db));
  Result<VersionSet> recorded = Recorded(**db);
  if (!recorded.ok()) return recorded.status();
  if (!checked_) {
    QF_RETURN_IF_ERROR(ReadChecksums(**db));
    QF_RETURN_IF_ERROR(RefuseModified(*recorded));
    checked_ = true;
  }
  if (direction == Direction::kDown && !plan->force) {
    QF_RETURN_IF_ERROR(RefuseMissingNewest(*plan, *recorded, redo));
  }
  if (direction == Direction::kUp && checks_.strict_order) {
    QF_RETURN_IF_ERROR(RefuseOutOfOrder(*plan, *recorded));
  }
  QF_RETURN_IF_ERROR(CheckPassNames(
      files_, (*db)->writer(),
      PassNames{plan->files, direction, *recorded, plan->reverse_limit,
                redo_listed ? &*redo_listed : nullptr},
      read_));
  if (preflight_) {
    const Preflight once = std::exchange(preflight_, nullptr);
    Result<std::vector<PlannedSection>> planned = SectionsToRun(
        files_, direction, IsRedo(lAction), words, *plan, *recorded);
    if (!planned.ok()) return planned.status();
    QF_RETURN_IF_ERROR(once(*planned, **db));
  }
  Status s = direction == Direction::kDown ? RunDown(*plan, **db, *recorded)
                                           : RunUp(*plan, **db, *recorded);
  if (shape_.dry_run) dry_recorded_ = std::move(*recorded);
  return s;
}

Status Runner::CreateMissingTables(MigInterface& db) {
  if (!options_.auto_create || shape_.dry_run) return Status::Ok();
  Result<CreatedTables> made = db.CreateMissingTables();
  if (!made.ok()) return made.status();
  const std::string& checksums = db.writer().checksumTable();
  if (made->history) {
    console_.PrintStatus(
        Label::kInfo,
        "Created the history table " + config_.MigrationTableName +
            (made->checksums ? " and its checksum table " + checksums : "") +
            ".");
  } else if (made->checksums) {
    console_.PrintStatus(Label::kInfo, ChecksumTableCreatedLine(checksums));
  }
  return Status::Ok();
}

Status Runner::RunSection(MigrationStep& step, const std::string& path,
                          const Migration& m, const UpDown& section,
                          Direction direction, const std::string& checksum) {
  if (!Quiet()) return step.Run(path, m, section, direction, checksum);
  console_.MutePlainLines(true);
  Status ran = step.Run(path, m, section, direction, checksum);
  console_.MutePlainLines(false);
  // No [RUNNING] line names the file that failed.
  if (ran.ok() || ran.message().find(path) != std::string::npos) return ran;
  return ran.WithPrefix(path + ": ");
}

Status Runner::RunUp(const PassPlan& plan, MigInterface& db,
                     VersionSet& recorded) {
  using Steady = std::chrono::steady_clock;
  const Clock& clock = console_.clock();
  const Steady::time_point pass_start = clock.Monotonic();
  std::size_t ran = 0, already = 0;
  MigrationStep step(db, safety_);
  // Files the inventory knows to be applied need no reading again.
  const std::vector<bool> applied =
      KnownAs(*inventory_, plan.files, recorded, true);
  MigrationBatches batches(files_, plan.files, /*checksums=*/true, &read_,
                           &applied);
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const std::string& path = plan.files[i];
    if (applied[i]) {
      if (shape_.dry_run) continue;
      if (Quiet()) {
        ++already;
      } else {
        PrintRecordedUp(path, inventory_->version(inventory_->Find(path)),
                        plan.force);
      }
      continue;
    }
    const LoadedMigration next = batches.Next();
    if (!next.migration.ok()) return next.migration.status();
    const Migration& m = *next.migration;
    bool due = !recorded.contains(m.ID);
    if (!due && !checks_.allow_modified) {
      // The file changed since it was checked, to a version that is applied.
      auto known = checksums_.find(m.ID);
      if (known != checksums_.end() && known->second != next.checksum) {
        return ModifiedFilesError({{m.ID, path}});
      }
    }
    const Steady::time_point started = clock.Monotonic();
    if (due) {
      QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Up, Direction::kUp));
      // Before the [RUNNING] piece: a wait for the lock prints a line.
      Result<bool> open = step.Open(m, Direction::kUp);
      if (!open.ok()) return open.status();
      due = *open;
    }
    if (shape_.dry_run && !due) continue;
    if (!due) {
      if (Quiet()) {
        ++already;
      } else {
        PrintRecordedUp(path, m.ID, plan.force);
      }
      recorded.insert(m.ID);
      continue;
    }
    if (!Quiet()) WriteRunning(path);
    QF_RETURN_IF_ERROR(
        RunSection(step, path, m, m.Up, Direction::kUp, next.checksum));
    checksums_[m.ID] = next.checksum;
    recorded.insert(m.ID);
    if (!Quiet()) {
      if (!shape_.dry_run) PrintMigrated(path, Direction::kUp);
    } else {
      ++ran;
      console_.PrintStatus(
          Label::kSuccess,
          MigratedInLine(path, Direction::kUp, clock.Monotonic() - started));
    }
    if (shape_.rehearsal) ReportTrace(db, m.ID, !Quiet());
  }
  if (Quiet()) {
    console_.PrintStatus(
        Label::kInfo,
        QuietPassSummary(Direction::kUp, ran, clock.Monotonic() - pass_start,
                         already));
  }
  return Status::Ok();
}

Status Runner::RunDown(const PassPlan& plan, MigInterface& db,
                       VersionSet& recorded) {
  using Steady = std::chrono::steady_clock;
  const Clock& clock = console_.clock();
  const Steady::time_point pass_start = clock.Monotonic();
  MigrationStep step(db, safety_);
  // Files the inventory knows to be unapplied are passed over unread.
  const std::vector<bool> unapplied =
      KnownAs(*inventory_, plan.files, recorded, false);
  MigrationBatches batches(files_, plan.files, false, &read_, &unapplied);
  int reversed = 0;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (plan.reverse_limit && reversed >= *plan.reverse_limit) break;
    // Nothing left that could be reversed: later files are not even read.
    if (recorded.empty()) break;
    if (unapplied[i]) continue;
    // Each file reverses at most one recorded migration, so this many more
    // are read whatever they hold.
    std::size_t needed = recorded.size();
    if (plan.reverse_limit) {
      needed = std::min(
          needed, static_cast<std::size_t>(*plan.reverse_limit - reversed));
    }
    const LoadedMigration next = batches.Next(needed);
    if (!next.migration.ok()) return next.migration.status();
    const std::string& path = next.path;
    const Migration& m = *next.migration;
    if (!recorded.contains(m.ID)) continue;
    QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Down, Direction::kDown));
    const Steady::time_point started = clock.Monotonic();
    Result<bool> open = step.Open(m, Direction::kDown);
    if (!open.ok()) return open.status();
    if (!*open) {  // another run reversed it meanwhile
      recorded.erase(m.ID);
      continue;
    }
    if (!Quiet()) WriteRunning(path);
    QF_RETURN_IF_ERROR(RunSection(step, path, m, m.Down, Direction::kDown, ""));
    recorded.erase(m.ID);
    checksums_.erase(m.ID);
    ++reversed;
    if (Quiet()) {
      console_.PrintStatus(
          Label::kSuccess,
          MigratedInLine(path, Direction::kDown, clock.Monotonic() - started));
    } else if (!shape_.dry_run) {
      PrintMigrated(path, Direction::kDown);
    }
    if (shape_.rehearsal) ReportTrace(db, m.ID, !Quiet());
  }
  if (Quiet()) {
    console_.PrintStatus(
        Label::kInfo,
        QuietPassSummary(Direction::kDown, static_cast<std::size_t>(reversed),
                         clock.Monotonic() - pass_start, recorded.size()));
  }
  return Status::Ok();
}

Result<StatusReport> Runner::ReadStatus() {
  QF_RETURN_IF_ERROR(CheckSettings());
  Result<FileInventory> inventory = DirectoryInventory();
  if (!inventory.ok()) return inventory.status();
  std::vector<MigrationFileEntry> files;
  for (std::size_t i = 0; i < inventory->size(); ++i) {
    InventoryEntry e = inventory->entry(i);
    files.push_back(
        {std::move(e.version), std::move(e.path), std::move(e.checksum)});
  }
  std::unique_ptr<MigInterface> db = NewDialect(db_type_, catalogue_, console_);
  console_.Flush();  // connecting may take a while
  QF_RETURN_IF_ERROR(db->InitReadOnly(config_, connect_));
  WipeSecret(config_.DbPassword);
  StatusReport report{db_type_, config_.MigrationTableName, false, false, {}};
  Result<bool> exists = db->HistoryTableExists();
  if (!exists.ok()) return exists.status();
  report.history_table_exists = *exists;
  std::vector<std::string> recorded;
  std::map<std::string, std::string> checksums;
  if (*exists) {
    Result<std::vector<std::string>> versions = db->RecordedVersions();
    if (!versions.ok()) return versions.status();
    recorded = std::move(versions).value();
    Result<bool> with_checksums = db->ChecksumTableExists();
    if (!with_checksums.ok()) return with_checksums.status();
    report.checksum_table_exists = *with_checksums;
    if (*with_checksums) {
      Result<std::map<std::string, std::string>> rows = db->RecordedChecksums();
      if (!rows.ok()) return rows.status();
      checksums = std::move(rows).value();
    }
  }
  report.states = MigrationStates(std::move(files), recorded, checksums);
  return report;
}

Status Runner::migrationStatus(bool exit_code) {
  Result<StatusReport> report = ReadStatus();
  if (!report.ok()) return report.status();
  if (!report->history_table_exists) {
    console_.PrintStatus(Label::kInfo,
                         "The history table " + report->history_table +
                             " does not exist yet, so no migration is "
                             "applied (\"quillfen create\" creates it).");
  }
  const std::vector<MigrationState>& states = report->states;
  if (states.empty()) console_.Print("No migration files present.");
  for (const std::string& line : StatusLines(states)) console_.Print(line);
  console_.PrintStatus(Label::kInfo, StatusSummary(states));
  return exit_code ? StatusExit(states) : Status::Ok();
}

Status Runner::Finish(Status passes) {
  if (db_ == nullptr || !pass_begun_) return passes;
  if (!passes.ok()) {
    db_->EndPass(false);
    if (!shape_.one_transaction || shape_.dry_run) return passes;
    if (db_->PassEndedEarly()) {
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
  if (Status ended = db_->EndPass(true); !ended.ok()) {
    return Status(ended.kind(),
                  ended.message() +
                      (db_->PassEndedEarly()
                           ? MayHaveBeenKept()
                           : "\nThe whole pass was rolled back: none of its "
                             "migrations was applied."));
  }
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

std::string Runner::MayHaveBeenKept() const {
  return std::string(shape_.rehearsal ? "\nThe rehearsal was rolled back"
                                      : "\nThe pass was rolled back") +
         ", but changes may have been kept: a migration's stored SQL ended "
         "the pass's transaction, and what ran outside it (a transaction of "
         "its own, a statement that cannot be rolled back) is not undone "
         "with it. Check the database before running again.";
}

void Runner::WriteRunning(const std::string& path) {
  console_.WriteStatus(Label::kRunning, path);
  console_.Write(" - ");
}

void Runner::PrintRecordedUp(const std::string& path,
                             const std::string& version, bool named) {
  WriteRunning(path);
  if (named) console_.Print(version + " -> Its already executed.");
  PrintMigrated(path, Direction::kUp);
}

Result<FileInventory> Runner::DirectoryInventory() const {
  Result<std::vector<std::string>> listed =
      files_.migrationFiles(Direction::kUp);
  if (!listed.ok()) return listed.status();
  return FileInventory::Read(files_, *listed);
}

void Runner::PrintMigrated(const std::string& path, Direction direction) {
  console_.PrintStatus(Label::kSuccess,
                       path + " Migrated " +
                           (direction == Direction::kUp ? "UP" : "DOWN") + ".");
}

}  // namespace quillfen
