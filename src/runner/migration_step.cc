#include "runner/migration_step.h"

#include <algorithm>

namespace quillfen {
namespace {

// The stored SQL is named by its first line, shortened.
constexpr size_t kExcerptLength = 120;

std::string Excerpt(const std::string& sql) {
  size_t start = sql.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = std::min(sql.find('\n', start), sql.size());
  std::string line = sql.substr(start, end - start);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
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
  switch (step.outcome) {
    case SectionStep::Outcome::kApplied:
      return "  applied: " + name + ": " + text;
    case SectionStep::Outcome::kNotRun:
      return "  not run: " + name + ": " + text;
    case SectionStep::Outcome::kFailed:
      break;
  }
  if (n == 0) return "  failed:  " + name + ": " + text;
  return "  failed:  " + name + ", after " + std::to_string(n) +
         (n == 1 ? " of its statements had run (it stays applied): "
                 : " of its statements had run (they stay applied): ") +
         text;
}

bool AnythingApplied(const std::vector<SectionStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const SectionStep& s) {
    return s.outcome == SectionStep::Outcome::kApplied ||
           (s.outcome == SectionStep::Outcome::kFailed &&
            s.statements_completed > 0);
  });
}

bool AnyStepFailed(const std::vector<SectionStep>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const SectionStep& s) {
    return s.outcome == SectionStep::Outcome::kFailed;
  });
}

std::string NextStep(bool up, bool applied, const std::string& history_sql) {
  const std::string again =
      std::string("then run \"quillfen ") + (up ? "up" : "down") + "\" again.";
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

Result<bool> MigrationStep::Open(const Migration& m,
                                 const std::string& updown) {
  Result<MigrationUnit> unit = db_.BeginMigration(safety_);
  if (!unit.ok()) return unit.status();
  unit_ = *unit;
  if (!unit_.per_migration_lock || !unit_.history_may_have_changed) {
    return true;
  }
  Result<bool> recorded = db_.checkMigrationExecutedForID(m.ID);
  if (!recorded.ok()) {
    db_.RollbackMigration();
    return recorded.status();
  }
  const bool due = updown == "up" ? !*recorded : *recorded;
  if (!due) db_.RollbackMigration();
  return due;
}

Status MigrationStep::Run(const std::string& path, const Migration& m,
                          const UpDown& section, const std::string& updown,
                          bool force) {
  Status s = db_.ProcessNow(m, section, updown, force);
  if (s.ok()) return db_.CommitMigration();
  db_.RollbackMigration();
  if (unit_.transaction || !AnyStepFailed(db_.LastSteps())) return s;
  return PartialFailureReport(path, m.ID, updown,
                              db_.RollsBackSchemaChanges()
                                  ? NoRollback::kNoTransaction
                                  : NoRollback::kDatabase,
                              db_.LastSteps(), s);
}

Status PartialFailureReport(const std::string& path, const std::string& version,
                            const std::string& updown, NoRollback why,
                            const std::vector<SectionStep>& steps,
                            const Status& error) {
  const bool up = updown == "up";
  const bool applied = AnythingApplied(steps);
  std::string text = error.message() + "\n";
  if (applied) {
    text += path + " failed part-way; " +
            (why == NoRollback::kDatabase
                 ? "MySQL cannot roll schema changes back"
                 : "it ran without a transaction (-noTransaction)") +
            ", so what ran before the failure stays applied:\n";
  } else {
    text += path + " failed before any of its statements took effect:\n";
  }
  size_t generated =
      std::count_if(steps.begin(), steps.end(), [](const SectionStep& s) {
        return s.kind == SectionStep::Kind::kGenerated;
      });
  std::string history_sql;
  size_t index = 0;
  for (const SectionStep& step : steps) {
    if (step.kind == SectionStep::Kind::kHistoryRow) {
      history_sql = step.sql;
      continue;
    }
    text += StepLine(step, generated, index) + "\n";
    if (step.kind == SectionStep::Kind::kGenerated) ++index;
  }
  text +=
      up ? "Version " + version + " was not recorded in the history table.\n"
         : "Version " + version +
               " was not removed from the history table: it is still "
               "recorded.\n";
  text += NextStep(up, applied, history_sql);
  return Status::Runtime(std::move(text), Report::kErrorLog);
}

}  // namespace quillfen
