#include "runner/planned_sections.h"

namespace quillfen {
namespace {

using VersionSet = std::unordered_set<std::string>;

Status PlanUp(const MigrationFiles& files,
              const std::vector<std::string>& paths, const VersionSet& recorded,
              std::vector<PlannedSection>& out) {
  for (const std::string& path : paths) {
    Result<Migration> m = files.Load(path);
    if (!m.ok()) return m.status();
    if (recorded.contains(m->ID)) continue;
    out.push_back({path, std::move(m).value(), Direction::kUp});
  }
  return Status::Ok();
}

Status PlanDown(const MigrationFiles& files, const PassPlan& plan,
                VersionSet& recorded, std::vector<PlannedSection>& out) {
  int reversed = 0;
  for (const std::string& path : plan.files) {
    if (plan.reverse_limit && reversed >= *plan.reverse_limit) break;
    if (recorded.empty()) break;
    Result<Migration> m = files.Load(path);
    if (!m.ok()) return m.status();
    if (!recorded.contains(m->ID)) continue;
    recorded.erase(m->ID);
    ++reversed;
    out.push_back({path, std::move(m).value(), Direction::kDown});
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
  Result<std::vector<std::string>> listed =
      files.migrationFiles(Direction::kUp);
  if (!listed.ok()) return listed.status();
  Result<PassPlan> up =
      PlanPass(files, Direction::kUp, true, words, std::move(listed).value());
  if (!up.ok()) return up.status();
  QF_RETURN_IF_ERROR(PlanUp(files, up->files, recorded, sections));
  return sections;
}

}  // namespace quillfen
