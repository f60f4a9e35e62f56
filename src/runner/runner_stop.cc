// A run that a signal asked to stop: the session cancels the statement
// running (its failure then ends the migration, rolled back where it ran
// in a transaction), no further migration starts, and the run's report
// says what the passes did and did not do. What the signal interrupted is
// noted where the passes see it (StopBefore, NoteStopped); Stopped turns
// the end of the passes into the report once the pass has ended and the
// run lock is released.
#include "runner/runner.h"

namespace quillfen {

std::optional<Interrupt> Runner::StopAsked() const {
  if (interruption_ == nullptr) return std::nullopt;
  return interruption_->requested();
}

Status Runner::StopBefore(std::vector<std::string> due, Direction direction) {
  const std::optional<Interrupt> signal = StopAsked();
  if (!signal) return Status::Ok();
  NoteNotRun(std::move(due), direction);
  // The report says it all; the message is left empty.
  return Status(ErrorKindOf(*signal), "");
}

void Runner::NoteNotRun(std::vector<std::string> due, Direction direction) {
  stopped_.not_run = std::move(due);
  stopped_.not_run_direction = direction;
  stopped_.redo_up_skipped = redo_down_;
}

void Runner::NoteStopped(const MigrationStep& step, const std::string& version,
                         Direction direction, std::vector<std::string> due) {
  stopped_.in_flight = StoppedRun::InFlight{version, direction, step.left()};
  NoteNotRun(std::move(due), direction);
}

std::vector<std::string> Runner::DueFrom(const PassPlan& plan, std::size_t from,
                                         const VersionSet& recorded,
                                         Direction direction,
                                         int reversed) const {
  std::vector<std::string> due;
  for (std::size_t i = from; i < plan.files.size(); ++i) {
    if (direction == Direction::kDown && plan.reverse_limit &&
        reversed + static_cast<int>(due.size()) >= *plan.reverse_limit) {
      break;
    }
    const std::size_t file = inventory_->Find(plan.files[i]);
    if (file == FileInventory::kNotFound) continue;
    const std::string& version = inventory_->version(file);
    if (recorded.contains(version) == (direction == Direction::kDown)) {
      due.push_back(version);
    }
  }
  return due;
}

Status Runner::Stopped(Status passes) {
  const std::optional<Interrupt> signal = StopAsked();
  if (!signal) return passes;
  StoppedRun& run = stopped_;
  run.signal = *signal;
  // Released before anything is said, so that what is said holds, and the
  // next run need not wait for this process to end.
  pass_.reset();
  const bool locked = lock_ != nullptr;
  const std::string left = ReleaseLock();
  run.lock_released = locked && left.empty();
  if (shape_.one_transaction && !committed_) {
    run.rolled_back_pass = applied_versions_;
    run.rolled_back_pass.insert(run.rolled_back_pass.end(),
                                reversed_versions_.begin(),
                                reversed_versions_.end());
  } else {
    run.applied = applied_versions_;
    run.reversed = reversed_versions_;
  }
  if (!passes.message().empty()) run.failure = passes;
  if (!left.empty()) {
    run.failure = Status(
        run.failure.ok() ? ErrorKind::kLock : run.failure.kind(),
        run.failure.message() + (run.failure.message().empty() ? "" : "\n") +
            left.substr(1));
  }
  return StoppedRunReport(run);
}

std::string Runner::ReleaseLock() {
  if (lock_ == nullptr || db_ == nullptr) return "";
  lock_.reset();
  Result<bool> left = db_->RunLockRowLeft();
  if (left.ok() && !*left) return "";
  return "\nThe run lock row in " + db_->writer().lockTable() +
         " was left behind: this run could not remove it (" +
         (left.ok() ? std::string("its removal failed")
                    : "it cannot be read: " + left.status().message()) +
         "). Once the node is ready again (back in the cluster's primary "
         "component) or through one that is, run \"quillfen unlock\" to "
         "remove it; until then other runs wait for it, up to its lease "
         "(-lockLease).";
}

Status Runner::Released(Status passes) {
  if (passes.ok()) return passes;
  const std::string left = ReleaseLock();
  if (left.empty()) return passes;
  return Status(passes.kind(), passes.message() + left);
}

}  // namespace quillfen
