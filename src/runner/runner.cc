#include "runner/runner.h"

#include <algorithm>
#include <utility>

#include "platform/secrets.h"
#include "runner/file_checks.h"
#include "runner/migration_batch.h"
#include "runner/migration_step.h"
#include "runner/status_listing.h"

namespace quillfen {
namespace {

constexpr char kMissingSettings[] =
    "Either Database Name or Username is not mentioned, or both are missed "
    "to mention.";

bool MissingSettings(const Config& config, DbType db_type) {
  return config.DbName.empty() ||
         (config.DbUsername.empty() && db_type != DbType::kSQLite);
}

}  // namespace

Runner::Runner(Config config, DbType db_type, DocumentFormat format,
               const Catalogue& catalogue, Console& console, RunSafety safety,
               ConnectOptions connect, PassShape shape, HistoryChecks checks)
    : config_(std::move(config)),
      db_type_(db_type),
      files_(config_, format),
      catalogue_(catalogue),
      console_(console),
      safety_(safety),
      connect_(connect),
      shape_(shape),
      checks_(checks) {}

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

Status Runner::migrateUpDown(Direction direction, const std::string& lAction,
                             const std::vector<std::string>& argArray) {
  QF_RETURN_IF_ERROR(CheckSettings());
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
  // The check of applied files looks at every file, whatever the pass runs.
  std::vector<std::string> every;
  if (!checked_ && !checks_.allow_modified) every = listed;
  Result<PassPlan> plan =
      PlanPass(files_, direction, IsRedo(lAction), words, std::move(listed));
  if (!plan.ok()) return plan.status();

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
  Result<VersionSet> recorded = Recorded(**db);
  if (!recorded.ok()) return recorded.status();
  if (!checked_) {
    QF_RETURN_IF_ERROR(ReadChecksums(**db));
    QF_RETURN_IF_ERROR(RefuseModified(every, *recorded));
    checked_ = true;
  }
  if (direction == Direction::kUp && checks_.strict_order) {
    QF_RETURN_IF_ERROR(RefuseOutOfOrder(*plan, *recorded));
  }
  if (direction == Direction::kUp) {
    QF_RETURN_IF_ERROR(RefusePartlySquashed(*plan, *recorded));
  }
  Status s = direction == Direction::kDown ? RunDown(*plan, **db, *recorded)
                                           : RunUp(*plan, **db, *recorded);
  if (shape_.dry_run) dry_recorded_ = std::move(*recorded);
  return s;
}

Status Runner::RunUp(const PassPlan& plan, MigInterface& db,
                     VersionSet& recorded) {
  MigrationStep step(db, safety_);
  for (MigrationBatches batches(files_, plan.files, /*checksums=*/true, &read_);
       !batches.done();) {
    const LoadedMigration next = batches.Next();
    if (!next.migration.ok()) return next.migration.status();
    const std::string& path = next.path;
    const Migration& m = *next.migration;
    bool due = !recorded.contains(m.ID);
    if (!due && !checks_.allow_modified) {
      // A file whose name does not give its version escaped the check
      // before the pass, and a file may change while the pass runs.
      auto known = checksums_.find(m.ID);
      if (known != checksums_.end() && known->second != next.checksum) {
        return ModifiedFilesError({{m.ID, path}});
      }
    }
    if (due) {
      QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Up, Direction::kUp));
      // Before the [RUNNING] piece: a wait for the lock prints a line.
      Result<bool> open = step.Open(m, Direction::kUp);
      if (!open.ok()) return open.status();
      due = *open;
    }
    if (shape_.dry_run && !due) continue;
    WriteRunning(path);
    if (due) {
      QF_RETURN_IF_ERROR(
          step.Run(path, m, m.Up, Direction::kUp, next.checksum));
      ++migrations_run_;
      checksums_[m.ID] = next.checksum;
    } else if (plan.force) {
      console_.Print(m.ID + " -> Its already executed.");
    }
    recorded.insert(m.ID);
    if (!shape_.dry_run) PrintMigrated(path, Direction::kUp);
  }
  return Status::Ok();
}

Status Runner::RunDown(const PassPlan& plan, MigInterface& db,
                       VersionSet& recorded) {
  MigrationStep step(db, safety_);
  int reversed = 0;
  for (MigrationBatches batches(files_, plan.files, false, &read_);
       !batches.done();) {
    if (plan.reverse_limit && reversed >= *plan.reverse_limit) break;
    // Nothing left that could be reversed: later files are not even read.
    if (recorded.empty()) break;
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
    QF_RETURN_IF_ERROR(RefuseReversingSquashed(path, m.ID, recorded));
    QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Down, Direction::kDown));
    Result<bool> open = step.Open(m, Direction::kDown);
    if (!open.ok()) return open.status();
    if (!*open) {  // another run reversed it meanwhile
      recorded.erase(m.ID);
      continue;
    }
    WriteRunning(path);
    QF_RETURN_IF_ERROR(step.Run(path, m, m.Down, Direction::kDown, ""));
    ++migrations_run_;
    recorded.erase(m.ID);
    checksums_.erase(m.ID);
    ++reversed;
    if (!shape_.dry_run) PrintMigrated(path, Direction::kDown);
  }
  return Status::Ok();
}

Result<StatusReport> Runner::ReadStatus() {
  QF_RETURN_IF_ERROR(CheckSettings());
  Result<std::vector<std::string>> listed =
      files_.migrationFiles(Direction::kUp);
  if (!listed.ok()) return listed.status();
  std::vector<MigrationFileEntry> files;
  for (const std::string& path : *listed) {
    std::string checksum;
    Result<Migration> m = files_.Load(path, &checksum);
    if (!m.ok()) return m.status();
    files.push_back({m->ID, path, std::move(checksum)});
  }
  Result<std::map<std::string, SquashRecord>> squashes =
      ReadSquashRecords(config_.MigrationDirectory);
  if (!squashes.ok()) return squashes.status();
  std::map<std::string, std::string> squashed;
  for (const auto& [baseline, record] : *squashes) {
    const std::string dir =
        SquashDirectory(config_.MigrationDirectory, baseline);
    for (const std::string& v : record.versions) {
      squashed[v] =
          dir + files_.PathOf(v).substr(config_.MigrationDirectory.size());
    }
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
      CountBaselinesAsReplaced(*squashes, checksums);
    }
  }
  report.states =
      MigrationStates(std::move(files), recorded, checksums, squashed);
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
                      "\nThe whole pass was rolled back: none of its "
                      "migrations was applied.");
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
  if (migrations_run_ == 0 || shape_.dry_run || shape_.rehearsal) return false;
  return !shape_.one_transaction || committed_;
}

void Runner::WriteRunning(const std::string& path) {
  console_.WriteStatus(Label::kRunning, path);
  console_.Write(" - ");
}

void Runner::PrintMigrated(const std::string& path, Direction direction) {
  console_.PrintStatus(Label::kSuccess,
                       path + " Migrated " +
                           (direction == Direction::kUp ? "UP" : "DOWN") + ".");
}

}  // namespace quillfen
