#include "runner/migration_step.h"

#include <algorithm>

namespace quillfen {
namespace {

// The stored SQL is named by its first line, shortened.
constexpr size_t kExcerptLength = 120;

// Returns the first line that holds more than blanks, without its indentation and trailing spaces,
// and with "..." added when text was left out. SQL made only of blanks gives an empty string.
std::string Excerpt(const std::string& sql) {
  size_t start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = std::min(sql.find('\n', start), sql.size());
  std::string line = sql.substr(start, end - start);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  // Blanks after the line do not count as left-out text. In "A;\n" the line ends at 2 and so does
  // the last visible character, so no dots are added; in "A;\nB" it is 2 against 4, so they are.
  bool cut = end < sql.find_last_not_of(" \t\r\n") + 1;
  if (line.size() > kExcerptLength) {
    line.resize(kExcerptLength);
    cut = true;
  }
  return cut ? line + "..." : line;
}

// "the generated statement: ALTER TABLE ...", "the stored SQL: ...": the
// step's name, what became of part of it, and its text.
std::string StepLine(const SectionStep& step, size_t generated_count,
                     size_t index) {
  std::string name = "the stored SQL";
  std::string text = Excerpt(step.sql);
  if (step.kind == SectionStep::Kind::kGenerated) {
    name = "the generated statement";
    if (generated_count > 1) name += " " + std::to_string(index + 1);
    text = step.sql;
  }
  const size_t n = step.statements_completed;
  std::string label = "  failed:  ";
  switch (step.outcome) {
    case SectionStep::Outcome::kApplied:
      return "  applied: " + name + ": " + text;
    case SectionStep::Outcome::kNotRun:
      return "  not run: " + name + ": " + text;
    case SectionStep::Outcome::kUnknown:
      label = "  unknown: ";
      break;
    case SectionStep::Outcome::kFailed:
      break;
  }
  if (n == 0) return label + name + ": " + text;
  return label + name + ", after " + std::to_string(n) +
         (n == 1 ? " of its statements had run (it stays applied): "
                 : " of its statements had run (they stay applied): ") +
         text;
}

// A step that broke off counts too once one of its statements had completed: failed with 1 done
// gives true, failed with 0 done does not. The report's header and its advice on what to do next
// both rest on this answer.
bool AnythingApplied(const std::vector<SectionStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const SectionStep& s) {
    return s.outcome == SectionStep::Outcome::kApplied ||
           (s.outcome != SectionStep::Outcome::kNotRun &&
            s.statements_completed > 0);
  });
}

bool AnyStepFailed(const std::vector<SectionStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const SectionStep& s) {
    return s.outcome == SectionStep::Outcome::kFailed ||
           s.outcome == SectionStep::Outcome::kUnknown;
  });
}

const SectionStep* UnknownStep(const std::vector<SectionStep>& steps) {
  for (const SectionStep& s : steps) {
    if (s.outcome == SectionStep::Outcome::kUnknown) return &s;
  }
  return nullptr;
}

// The header line of a report where the connection broke mid-statement.
std::string LostHeader(const std::string& path, bool applied) {
  if (applied) {
    return path +
           " failed part-way: the connection to the database was lost "
           "while a statement ran; what ran before it stays applied, "
           "and whether that statement took effect is unknown:\n";
  }
  return path +
         " failed: the connection to the database was lost while its "
         "first statement ran, so whether that statement took effect "
         "is unknown:\n";
}

// The command that records (up) or removes (down) `version` by hand.
std::string ByHand(bool up, const std::string& version) {
  return std::string("quillfen ") + (up ? "mark " : "unmark ") + version;
}

std::string LostNextStep(bool up, const std::string& version) {
  const std::string history_sql = ByHand(up, version);
  if (up) {
    return "Next: check whether that statement took effect (look for what it "
           "creates, changes or drops, and for version " +
           version +
           " in the history table). Repair the schema by hand if only part of "
           "the migration took effect; once all of it has and version " +
           version + " is not recorded, record it with\n  " + history_sql +
           "\nthen run \"quillfen up\" again.";
  }
  return "Next: check whether that statement took effect (look for what it "
         "drops, changes or creates, and for version " +
         version +
         " in the history table). Repair the schema by hand if only part of "
         "the reversal took effect; once all of it has and version " +
         version + " is still recorded, remove the record with\n  " +
         history_sql + "\nthen run \"quillfen down\" again.";
}

std::string NextStep(bool up, bool applied, const std::string& version) {
  const std::string history_sql = ByHand(up, version);
  const std::string again =
      std::string("then run \"quillfen ") + (up ? "up" : "down") + "\" again.";
  // With nothing in effect the schema needs no repair, so a second run is enough once the cause is
  // gone.
  if (!applied) return "Next: fix the cause of the error, " + again;
  if (up) {
    return "Next: repair the schema by hand, either reversing the applied "
           "part or finishing the migration and recording it with\n  " +
           history_sql + "\n" + again;
  }
  return "Next: repair the schema by hand, either re-applying the reversed "
         "part or finishing the reversal and removing the record with\n  " +
         history_sql + "\n" + again;
}

}  // namespace

Result<MigrationStep::Unit> MigrationStep::Open(const Migration& m,
                                                Direction direction) {
  if (lock_ != nullptr) QF_RETURN_IF_ERROR(lock_->KeepAlive());
  // A migration that says it runs without a transaction runs as every one
  // does with -noTransaction; a pass's one transaction still takes it in.
  RunSafety safety = safety_;
  const UpDown& section = direction == Direction::kUp ? m.Up : m.Down;
  if (RunsWithoutTransaction(m, section, db_.writer())) {
    safety.transactions = false;
  }
  QF_ASSIGN_OR_RETURN(Unit unit, db_.BeginMigration(safety));
  const MigrationUnit& opened = unit->unit();
  if (!opened.per_migration_lock || !opened.history_may_have_changed) {
    return unit;
  }
  // Going away, the unit rolls back.
  QF_ASSIGN_OR_RETURN(bool recorded, db_.checkMigrationExecutedForID(m.ID));
  const bool due = direction == Direction::kUp ? !recorded : recorded;
  if (!due) return Unit();
  return unit;
}

Status MigrationStep::Run(Unit unit, const std::string& path,
                          const Migration& m, const UpDown& section,
                          Direction direction, const std::string& checksum) {
  SectionRun run = unit->Run(m, section, direction, checksum);
  Status s = std::move(run.status);
  if (s.ok()) s = unit->Commit();
  retriable_ = false;
  if (s.ok()) return s;
  const bool transaction = unit->unit().transaction;
  if (transaction) {
    left_ = run.connection_lost ? Left::kMayHaveEffect : Left::kRolledBack;
  } else {
    left_ = AnythingApplied(run.steps) || UnknownStep(run.steps) != nullptr
                ? Left::kMayHaveEffect
                : Left::kNothingRan;
  }
  if (run.lock_timeout) {
    const bool first =
        !run.steps.empty() &&
        run.steps.front().outcome == SectionStep::Outcome::kFailed &&
        run.steps.front().statements_completed == 0;
    // Failed before any step was sent (what had to be done first).
    retriable_ = transaction || first || run.steps.empty();
  }
  unit.reset();  // rolls back what is still open
  return Failed(transaction, run, path, m, direction, s);
}

// The reports name the file; the session's own errors do not.
Status MigrationStep::Failed(bool transaction, const SectionRun& run,
                             const std::string& path, const Migration& m,
                             Direction direction, const Status& error) const {
  if (transaction && run.connection_lost) {
    return CommitUnknownReport(path, m.ID, direction, error);
  }
  if (!transaction && AnyStepFailed(run.steps)) {
    const bool rolls_back =
        FactsOf(db_.writer().dbType()).rolls_back_schema_changes;
    return PartialFailureReport(
        path, m.ID, direction,
        rolls_back ? NoRollback::kNoTransaction : NoRollback::kDatabase,
        run.steps, error);
  }
  return name_files_ ? error.WithPrefix(path + ": ") : error;
}

// The error of migration `path` (version `version`, run in `direction`)
// whose step failed with `error` after the steps before it took effect.
// kMigrationFailed, holding on
// several lines: the database's error; which file failed and why what ran
// stays applied; each generated statement and the stored SQL as applied,
// failed (with how many statements of a stored SQL text had completed) or
// not run; that the version was not recorded (up) or is still recorded
// (down); and what to do next, with the command that records ("quillfen
// mark VERSION") or removes ("quillfen unmark VERSION") the version by
// hand. A down whose history row was removed but whose checksum row was
// not says so instead: the version is no longer recorded.
// When the connection broke while a step ran (SectionStep::kUnknown), the
// report says so instead: what ran before it stays applied, whether that
// step took effect is unknown, and how to find out before recording (or
// removing) the version by hand with the same commands.
bool RunsWithoutTransaction(const Migration& m, const UpDown& section,
                            const SqlWriter& writer) {
  return m.Transaction == "false" || writer.RefusesTransaction(section);
}

Status PartialFailureReport(const std::string& path, const std::string& version,
                            Direction direction, NoRollback why,
                            const std::vector<SectionStep>& steps,
                            const Status& error) {
  const bool up = direction == Direction::kUp;
  const bool applied = AnythingApplied(steps);
  const SectionStep* unknown = UnknownStep(steps);
  std::string text = error.message() + "\n";
  if (unknown != nullptr) {
    text += LostHeader(path, applied);
  } else if (applied) {
    text += path + " failed part-way; " +
            (why == NoRollback::kDatabase
                 ? "MySQL cannot roll schema changes back"
                 : "it ran without a transaction (-noTransaction)") +
            ", so what ran before the failure stays applied:\n";
  } else {
    text += path + " failed before any of its statements took effect:\n";
  }
  // Counted ahead of the loop because the first line already needs the total to know whether to
  // carry a number.
  size_t generated =
      std::count_if(steps.begin(), steps.end(), [](const SectionStep& s) {
        return s.kind == SectionStep::Kind::kGenerated;
      });
  size_t index = 0;
  const SectionStep* history = nullptr;
  for (const SectionStep& step : steps) {
    // The bookkeeping rows get no line of their own; the history row is remembered because its
    // outcome picks the closing text.
    if (step.kind == SectionStep::Kind::kHistoryRow) history = &step;
    if (step.kind == SectionStep::Kind::kHistoryRow ||
        step.kind == SectionStep::Kind::kChecksumRow) {
      continue;
    }
    text += StepLine(step, generated, index) + "\n";
    if (step.kind == SectionStep::Kind::kGenerated) ++index;
  }
  // A down removes the history row before the checksum row: when only the
  // second failed, the reversal is complete and recorded as such.
  if (!up && history != nullptr &&
      history->outcome == SectionStep::Outcome::kApplied) {
    text += "Version " + version +
            " was removed from the history table; only its row in the "
            "checksum table could not be removed, which does no harm (the "
            "next run that records the version replaces it).\n";
    // NextStep is bypassed here, as its advice to repair the schema would be wrong for a finished
    // reversal.
    text += "Next: fix the cause of the error; the reversal needs no repair.";
    return Status(ErrorKind::kMigrationFailed, std::move(text));
  }
  // Only doubt about the history row itself leaves its state open. When an earlier step was cut
  // off, that row was not run, so the other branch can say plainly that the version's record is
  // unchanged.
  if (unknown != nullptr && unknown->kind == SectionStep::Kind::kHistoryRow) {
    text += "Whether version " + version +
            (up ? " was recorded in" : " was removed from") +
            " the history table is unknown.\n";
  } else {
    text +=
        up ? "Version " + version + " was not recorded in the history table.\n"
           : "Version " + version +
                 " was not removed from the history table: it is still "
                 "recorded.\n";
  }
  text += unknown != nullptr ? LostNextStep(up, version)
                             : NextStep(up, applied, version);
  return Status(ErrorKind::kMigrationFailed, std::move(text));
}

// Uses the history row as the witness of the COMMIT. For an up, a row that is present means all of
// it took effect; for a down the reading is reversed, since the reversal deletes the row. No mark
// or unmark command is offered, as the row cannot disagree with the statements it commits with.
Status CommitUnknownReport(const std::string& path, const std::string& version,
                           Direction direction, const Status& error) {
  const bool up = direction == Direction::kUp;
  std::string text = error.message() + "\n";
  text += "The connection to the database was lost before the COMMIT of " +
          path +
          " was confirmed, so the migration may or may not have been "
          "committed. Its statements and its history row commit together: ";
  text += up ? "if version " + version +
                   " is recorded in the history table, all of the migration "
                   "took effect; if it is not, none of it did.\n"
             : "if version " + version +
                   " is still recorded in the history table, none of the "
                   "reversal took effect; if it is not, all of it did.\n";
  text += "Next: look for version " + version +
          " in the history table, then run \"quillfen " +
          std::string(DirectionWord(direction)) + "\" again.";
  return Status(ErrorKind::kMigrationFailed, std::move(text));
}

}  // namespace quillfen
