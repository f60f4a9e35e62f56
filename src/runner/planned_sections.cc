#include "runner/planned_sections.h"

namespace quillfen {
namespace {

using VersionSet = std::unordered_set<std::string>;

Status PlanUp(const MigrationFiles& files,
              const std::vector<std::string>& paths, const VersionSet& recorded,
              std::vector<PlannedSection>& out) {
  for (const std::string& path : paths) {
    QF_ASSIGN_OR_RETURN(Migration m, files.Load(path));
    if (recorded.contains(m.ID)) continue;
    out.push_back({path, std::move(m), Direction::kUp});
  }
  return Status::Ok();
}

Status PlanDown(const MigrationFiles& files, const PassPlan& plan,
                VersionSet& recorded, std::vector<PlannedSection>& out) {
  int reversed = 0;
  for (const std::string& path : plan.files) {
    if (plan.reverse_limit && reversed >= *plan.reverse_limit) break;
    if (recorded.empty()) break;
    QF_ASSIGN_OR_RETURN(Migration m, files.Load(path));
    if (!recorded.contains(m.ID)) continue;
    recorded.erase(m.ID);
    ++reversed;
    out.push_back({path, std::move(m), Direction::kDown});
  }
  return Status::Ok();
}

}  // namespace

Result<std::vector<PlannedSection>> SectionsToRun(
    const MigrationFiles& files, Direction direction, bool redo,
    const std::vector<std::string>& words, const PassPlan& plan,
    VersionSet recorded) {
  std::vector<PlannedSection> sections;
  if (direction == Direction::kUp) {
    QF_RETURN_IF_ERROR(PlanUp(files, plan.files, recorded, sections));
    return sections;
  }
  QF_RETURN_IF_ERROR(PlanDown(files, plan, recorded, sections));
  if (!redo) return sections;
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files.migrationFiles(Direction::kUp));
  QF_ASSIGN_OR_RETURN(PassPlan up, PlanPass(files, Direction::kUp, true, words,
                                            std::move(listed)));
  QF_RETURN_IF_ERROR(PlanUp(files, up.files, recorded, sections));
  return sections;
}

}  // namespace quillfen
