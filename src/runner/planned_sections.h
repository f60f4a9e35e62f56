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
// the reversed versions no longer recorded. Fails as MigrationFiles::Load
// and PlanPass fail.
Result<std::vector<PlannedSection>> SectionsToRun(
    const MigrationFiles& files, Direction direction, bool redo,
    const std::vector<std::string>& words, const PassPlan& plan,
    std::unordered_set<std::string> recorded);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_PLANNED_SECTIONS_H_
