/*
 * Brackets a migration run with its review. Before the run, PrepareReview hands the runner a
 * callback that groups the planned sections by file, lints them through the run's database handle
 * and prints the result; the status it returns is the verdict on starting. After the run,
 * FinishReview writes the trace and folds a failed write into the run's own status. PrepareReview
 * must therefore come before the runner starts, FinishReview once it is done.
 */
#include "cli/review.h"

#include <algorithm>

#include "lint/lint_report.h"
#include "lint/lint_run.h"
#include "platform/files.h"
#include "runner/trace_report.h"

namespace quillfen::cli {
namespace {

// One target per file, with each section the passes run (a redo runs both
// of its newest file), in running order.
std::vector<lint::LintTarget> TargetsOf(
    const std::vector<PlannedSection>& sections) {
  std::vector<lint::LintTarget> targets;
  for (const PlannedSection& s : sections) {
    auto it = std::find_if(
        targets.begin(), targets.end(),
        [&](const lint::LintTarget& t) { return t.path == s.path; });
    if (it == targets.end()) {
      targets.push_back({s.path, s.migration, false, false});
      // push_back may have moved the elements, so the iterator from the search is no longer valid
      // and is taken anew.
      it = targets.end() - 1;
    }
    (s.direction == Direction::kUp ? it->up : it->down) = true;
  }
  return targets;
}

}  // namespace

void PrepareReview(ActionContext& ctx, Runner& runner) {
  if (ctx.settings.lint_mode == LintMode::kOff) return;
  const Settings& settings = ctx.settings;
  Console& console = ctx.console;
  // The callback outlives this function and holds references, so the settings and console behind
  // ctx must live until the runner has called it.
  runner.SetPreflight(
      [&settings, &console](const std::vector<PlannedSection>& sections,
                            MigInterface& db) -> Status {
        QF_ASSIGN_OR_RETURN(std::unique_ptr<SchemaInspector> inspector,
                            db.Inspector());
        lint::LintOptions options{settings.db_type, settings.lint_rows,
                                  !settings.no_transaction, !settings.dry_run};
        QF_ASSIGN_OR_RETURN(lint::LintReport report,
                            lint::LintTargets(TargetsOf(sections), options,
                                              db.writer(), inspector.get()));
        for (const std::string& line : lint::ProbeLines(report)) {
          console.PrintStatus(Label::kInfo, line);
        }
        for (const std::string& line : lint::FindingLines(report)) {
          console.Print(line);
        }
        console.PrintStatus(Label::kInfo, lint::SummaryLine(report));
        // Only warn and error get this far, as off installs no callback; warn has shown its
        // findings and lets the run go on.
        if (settings.lint_mode != LintMode::kError) return Status::Ok();
        return lint::LintVerdict(
            report, "in the migrations to run",
            "Nothing was run: fix them, ignore a rule in a file's \"lint\" "
            "member with the reason it is safe, or run with -lint=warn.");
      });
}

Status FinishReview(const ActionContext& ctx, const Runner& runner,
                    Status passes) {
  const std::string& file = ctx.settings.trace_file;
  // A failed run with an empty trace leaves an earlier file untouched; a successful one is written
  // even when its trace is empty.
  if (file.empty() || (!passes.ok() && runner.trace().empty())) return passes;
  Status written =
      WriteFileAtomic(file, TraceJson(runner.trace()), /*replace=*/true);
  if (written.ok()) return passes;
  if (passes.ok()) return written;
  // Both failed: the run's kind is kept, and the write's message is only appended.
  return Status(passes.kind(), passes.message() +
                                   "\n(The trace was not "
                                   "written either: " +
                                   written.message() + ")");
}

}  // namespace quillfen::cli
