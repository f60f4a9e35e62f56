// The sections a run of up, down or redo is about to run, worked out before
// it runs any: what lint checks first (-lint).
#ifndef QUILLFEN_RUNNER_PLANNED_SECTIONS_H_
#define QUILLFEN_RUNNER_PLANNED_SECTIONS_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration.h"
#include "document/migration_file.h"
#include "runner/migration_batch.h"
#include "runner/pass_plan.h"

namespace quillfen {

struct PlannedSection {
  std::string path;
  Migration migration;
  Direction direction;  // the section to run: up or down
};

// The sections the pass of `plan` in `direction` runs against the versions
// `recorded`, in running order, as the runner picks them: up, every file
// whose version is not recorded; down, the recorded ones, newest first, up
// to the plan's limit. For a redo (`redo`, first pass: down), the up pass
// after it too, planned from `words` over the files in ascending order with
// the reversed versions no longer recorded. A file found in `read` is
// decoded from the bytes kept there (which stay), as the pass decodes it,
// instead of being read again. Fails as MigrationFiles::Load and PlanPass
// fail.
Result<std::vector<PlannedSection>> SectionsToRun(
    const MigrationFiles& files, Direction direction, bool redo,
    const std::vector<std::string>& words, const PassPlan& plan,
    std::unordered_set<std::string> recorded, const ReadFiles* read = nullptr);

// Hands the migrations of `sections` to the pass through `read`: each
// section whose file is kept there leaves its migration as the file's
// `decoded`, so the pass does not decode the file again.
void KeepDecoded(std::vector<PlannedSection>&& sections, ReadFiles& read);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_PLANNED_SECTIONS_H_
