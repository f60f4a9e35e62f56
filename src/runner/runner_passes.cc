// The migrations of one pass, each in its unit (MigrationStep). "up"
// applies every listed (or named) file whose version is not recorded,
// ascending; a recorded named version prints "<id> -> Its already
// executed.". "down" reverses only recorded versions, newest first;
// unrecorded files are passed over silently and not counted. A quiet run
// (-quiet) prints one [SUCCESS] line per migration run, with how long it
// took, and a summary per pass, and nothing for files already applied.
#include <chrono>

#include "runner/file_checks.h"
#include "runner/quiet_lines.h"
#include "runner/runner.h"
#include "runner/trace_report.h"

namespace quillfen {
namespace {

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

}  // namespace

Status Runner::RunSectionOnce(MigrationStep& step, MigrationStep::Unit unit,
                              const std::string& path, const Migration& m,
                              const UpDown& section, Direction direction,
                              const std::string& checksum) {
  if (!Quiet()) {
    return step.Run(std::move(unit), path, m, section, direction, checksum);
  }
  console_.MutePlainLines(true);
  Status ran = step.Run(std::move(unit), path, m, section, direction, checksum);
  console_.MutePlainLines(false);
  return ran;
}

Status Runner::RunUp(const PassPlan& plan, MigInterface& db,
                     VersionSet& recorded) {
  using Steady = std::chrono::steady_clock;
  const Clock& clock = console_.clock();
  const Steady::time_point pass_start = clock.Monotonic();
  std::size_t ran = 0, already = 0;
  // No [RUNNING] line names the file that fails in a quiet run.
  MigrationStep step(db, safety_, lock_.get(), /*name_files=*/Quiet());
  // Files the inventory knows to be applied need no reading again.
  const std::vector<bool> applied =
      KnownAs(*inventory_, plan.files, recorded, true);
  MigrationBatches batches(files_, plan.files, /*checksums=*/true, &read_,
                           &applied);
  auto already_applied = [&](const std::string& path,
                             const std::string& version) {
    if (Quiet()) {
      ++already;
    } else {
      PrintRecordedUp(path, version, plan.force);
    }
  };
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const std::string& path = plan.files[i];
    if (applied[i]) {
      if (!shape_.dry_run) {
        already_applied(path, inventory_->version(inventory_->Find(path)));
      }
      continue;
    }
    if (StopAsked()) {
      return StopBefore(DueFrom(plan, i, recorded, Direction::kUp, 0),
                        Direction::kUp);
    }
    const LoadedMigration next = batches.Next();
    if (!next.migration.ok()) return next.migration.status();
    const Migration& m = *next.migration;
    const Steady::time_point started = clock.Monotonic();
    Result<MigrationStep::Unit> opened =
        OpenUp(step, path, m, next.checksum, recorded);
    if (!opened.ok()) {
      // A signal ended the wait for SQLite's write lock, say.
      if (StopAsked()) {
        NoteNotRun(DueFrom(plan, i, recorded, Direction::kUp, 0),
                   Direction::kUp);
      }
      return opened.status();
    }
    MigrationStep::Unit unit = std::move(opened).value();
    if (unit == nullptr) {
      if (shape_.dry_run) continue;
      already_applied(path, m.ID);
      recorded.insert(m.ID);
      continue;
    }
    if (!Quiet()) WriteRunning(path);
    if (Status ran = RunSection(step, std::move(unit), path, m, m.Up,
                                Direction::kUp, next.checksum);
        !ran.ok()) {
      if (StopAsked()) {
        NoteStopped(step, m.ID, Direction::kUp,
                    DueFrom(plan, i + 1, recorded, Direction::kUp, 0));
      }
      return ran;
    }
    checksums_[m.ID] = next.checksum;
    recorded.insert(m.ID);
    SayRan(path, m.ID, Direction::kUp, started, db, ran);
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
  MigrationStep step(db, safety_, lock_.get(), /*name_files=*/Quiet());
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
    if (StopAsked()) {
      return StopBefore(DueFrom(plan, i, recorded, Direction::kDown, reversed),
                        Direction::kDown);
    }
    const LoadedMigration next = batches.Next(needed);
    if (!next.migration.ok()) return next.migration.status();
    const std::string& path = next.path;
    const Migration& m = *next.migration;
    if (!recorded.contains(m.ID)) continue;
    QF_RETURN_IF_ERROR(RefuseReversingSquashed(path, m.ID, recorded));
    QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Down, Direction::kDown));
    const Steady::time_point started = clock.Monotonic();
    Result<MigrationStep::Unit> opened = step.Open(m, Direction::kDown);
    if (!opened.ok()) {
      if (StopAsked()) {
        NoteNotRun(DueFrom(plan, i, recorded, Direction::kDown, reversed),
                   Direction::kDown);
      }
      return opened.status();
    }
    MigrationStep::Unit unit = std::move(opened).value();
    if (unit == nullptr) {  // another run reversed it meanwhile
      recorded.erase(m.ID);
      continue;
    }
    if (!Quiet()) WriteRunning(path);
    if (Status ran = RunSection(step, std::move(unit), path, m, m.Down,
                                Direction::kDown, "");
        !ran.ok()) {
      if (StopAsked()) {
        NoteStopped(
            step, m.ID, Direction::kDown,
            DueFrom(plan, i + 1, recorded, Direction::kDown, reversed + 1));
      }
      return ran;
    }
    recorded.erase(m.ID);
    checksums_.erase(m.ID);
    std::size_t ran = 0;
    SayRan(path, m.ID, Direction::kDown, started, db, ran);
    ++reversed;
  }
  if (Quiet()) {
    console_.PrintStatus(
        Label::kInfo,
        QuietPassSummary(Direction::kDown, static_cast<std::size_t>(reversed),
                         clock.Monotonic() - pass_start, recorded.size()));
  }
  return Status::Ok();
}

// The unit of `m` (of `path`, whose bytes have `checksum`) when it is to be
// applied; null when its version is recorded (or another run recorded it
// since the history was read). An applied file changed since it was
// checked is refused.
Result<MigrationStep::Unit> Runner::OpenUp(MigrationStep& step,
                                           const std::string& path,
                                           const Migration& m,
                                           const std::string& checksum,
                                           const VersionSet& recorded) {
  if (recorded.contains(m.ID)) {
    auto known = checksums_.find(m.ID);
    if (!options_.allow_modified && known != checksums_.end() &&
        known->second != checksum) {
      return ModifiedFilesError({{m.ID, path}});
    }
    return MigrationStep::Unit();
  }
  QF_RETURN_IF_ERROR(CheckSectionToRun(path, m.Up, Direction::kUp));
  // Before the [RUNNING] piece: a wait for the lock prints a line.
  return step.Open(m, Direction::kUp);
}

// After migration `version` of `path` ran (from `started` on): its line, and
// on a rehearsal its trace; `ran` counts it.
void Runner::SayRan(const std::string& path, const std::string& version,
                    Direction direction,
                    std::chrono::steady_clock::time_point started,
                    MigInterface& db, std::size_t& ran) {
  ++(direction == Direction::kUp ? applied_run_ : reversed_run_);
  ++ran;
  if (!shape_.dry_run) {
    (direction == Direction::kUp ? applied_versions_ : reversed_versions_)
        .push_back(version);
  }
  if (Quiet()) {
    console_.PrintStatus(
        Label::kSuccess,
        MigratedInLine(path, direction,
                       console_.clock().Monotonic() - started));
  } else if (!shape_.dry_run) {
    PrintMigrated(path, direction);
  }
  if (shape_.rehearsal) ReportTrace(db, version, !Quiet());
}

// What `db` traced for migration `version`, just run, is kept and, with
// `print`, printed after its [SUCCESS] line.
void Runner::ReportTrace(MigInterface& db, const std::string& version,
                         bool print) {
  std::vector<StatementTrace> traced = db.TakeTrace();
  for (StatementTrace& t : traced) t.version = version;
  if (print) {
    for (const std::string& line : TraceLines(version, traced)) {
      console_.Print(line);
    }
  }
  trace_.insert(trace_.end(), std::make_move_iterator(traced.begin()),
                std::make_move_iterator(traced.end()));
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

void Runner::PrintMigrated(const std::string& path, Direction direction) {
  console_.PrintStatus(Label::kSuccess,
                       path + " Migrated " +
                           (direction == Direction::kUp ? "UP" : "DOWN") + ".");
}

}  // namespace quillfen
