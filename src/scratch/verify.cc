/*
 * Tests that each selected migration can be reversed and applied again, by running it on a scratch
 * database and comparing schemas. Verify walks the files in order, calling Check for a selected
 * one and Apply for the rest, so each file meets the schema its predecessors made. Verifier holds
 * the current scratch database; Rebuild must run before the other methods, and runs again after a
 * finding. Findings are collected and the walk goes on, while an error ends it without a report.
 */
#include "scratch/verify.h"

#include <memory>

namespace quillfen {
namespace {

using Kind = VerifyFinding::Kind;

class Verifier {
 public:
  Verifier(ScratchServer& server, const std::vector<ReplayFile>& files,
           const RunSafety& safety)
      : server_(server), files_(files), safety_(safety) {}

  // A fresh scratch database with files [0, upto) applied.
  Status Rebuild(std::size_t upto) {
    // Drops the old database before the new one is made, so a verifier never holds two.
    scratch_.reset();
    QF_ASSIGN_OR_RETURN(scratch_, server_.Create());
    std::vector<ReplayFile> before(files_.begin(), files_.begin() + upto);
    return ReplayUp(db(), safety_, before)
        .WithPrefix("On the scratch database, ");
  }

  Status Apply(std::size_t i) {
    return ReplayStep(db(), safety_, files_[i], Direction::kUp)
        .WithPrefix("On the scratch database, " + files_[i].path + ": ");
  }

  // The findings of file i, which is not applied yet; afterwards it is
  // (on a rebuilt scratch database when there were findings).
  Result<std::vector<VerifyFinding>> Check(std::size_t i) {
    const ReplayFile& file = files_[i];
    QF_ASSIGN_OR_RETURN(Schema before, scratch_->ReadSchema());
    // A failure here is an error, not a finding: without a first up there is nothing to reverse,
    // and the later files could not run either.
    QF_RETURN_IF_ERROR(Apply(i));
    QF_ASSIGN_OR_RETURN(Schema after, scratch_->ReadSchema());
    std::vector<VerifyFinding> findings;
    Status down = ReplayStep(db(), safety_, file, Direction::kDown);
    if (!down.ok()) {
      findings.push_back({Kind::kDownFails, file.path, down.message(), {}});
    } else {
      QF_ASSIGN_OR_RETURN(Schema reversed, scratch_->ReadSchema());
      std::vector<SchemaDifference> diff = CompareSchemas(before, reversed);
      if (!diff.empty()) {
        findings.push_back({Kind::kDownDiffers, file.path, "", diff});
      }
      Status again = ReplayStep(db(), safety_, file, Direction::kUp);
      if (!again.ok()) {
        // Tried even when the down left differences, but the schema comparison below is skipped
        // then: a second up from another starting point would only repeat the same differences.
        findings.push_back(
            {Kind::kReplayFails, file.path, again.message(), {}});
      } else if (diff.empty()) {
        QF_ASSIGN_OR_RETURN(Schema replayed, scratch_->ReadSchema());
        std::vector<SchemaDifference> second = CompareSchemas(after, replayed);
        if (!second.empty()) {
          findings.push_back({Kind::kReplayDiffers, file.path, "", second});
        }
      }
    }
    // i + 1 because the range is half-open: after a finding on file 2, files 0 to 2 are applied
    // again, and the next Check starts from a schema the migrations really make.
    if (!findings.empty()) QF_RETURN_IF_ERROR(Rebuild(i + 1));
    return findings;
  }

 private:
  MigInterface& db() { return scratch_->session(); }

  ScratchServer& server_;
  // References, so the caller's files and safety must outlive the verifier.
  const std::vector<ReplayFile>& files_;
  const RunSafety& safety_;
  std::unique_ptr<ScratchDatabase> scratch_;
};

}  // namespace

Result<VerifyReport> Verify(ScratchServer& server,
                            const std::vector<ReplayFile>& files,
                            const std::set<std::string>& selected,
                            const RunSafety& safety,
                            const VerifyProgress& progress) {
  std::size_t end = files.size();
  // Drops the unselected tail. With five files and only the second selected, end falls from 5 to
  // 2: the first is applied, the second checked, the rest never run. If no file matches, end is 0
  // and the report is empty.
  if (!selected.empty()) {
    while (end > 0 && !selected.contains(files[end - 1].path)) --end;
  }
  Verifier verifier(server, files, safety);
  QF_RETURN_IF_ERROR(verifier.Rebuild(0));
  VerifyReport report;
  for (std::size_t i = 0; i < end; ++i) {
    if (!selected.empty() && !selected.contains(files[i].path)) {
      QF_RETURN_IF_ERROR(verifier.Apply(i));
      continue;
    }
    QF_ASSIGN_OR_RETURN(std::vector<VerifyFinding> findings, verifier.Check(i));
    ++report.verified;
    if (progress) progress(files[i], findings);
    // Moved only after progress has seen them.
    for (VerifyFinding& f : findings) report.findings.push_back(std::move(f));
  }
  return report;
}

}  // namespace quillfen
