/*
 * Works out a run in advance by loading the planned files and keeping those whose recorded state
 * fits the direction. PlanDown removes what it reverses from the set of recorded versions, and for
 * a redo PlanUp then works on that reduced set, so the reversed files count as pending again.
 * KeepDecoded moves the migrations out of the sections, so it has to come after the last use of
 * them.
 */
#include "runner/planned_sections.h"

#include <memory>
#include <utility>

namespace quillfen {
namespace {

using VersionSet = std::unordered_set<std::string>;

// The file at `path`, from the bytes kept in `read` when they are there.
Result<Migration> LoadKept(const MigrationFiles& files, const ReadFiles* read,
                           const std::string& path) {
  if (read != nullptr) {
    if (auto found = read->find(path); found != read->end()) {
      return files.Decode(path, found->second.bytes);
    }
  }
  return files.Load(path);
}

Status PlanUp(const MigrationFiles& files, const ReadFiles* read,
              const std::vector<std::string>& paths, const VersionSet& recorded,
              std::vector<PlannedSection>& out) {
  for (const std::string& path : paths) {
    // Every file is loaded, even one already recorded, because the version compared is the ID
    // inside it. The first file that fails to load ends the planning.
    QF_ASSIGN_OR_RETURN(Migration m, LoadKept(files, read, path));
    if (recorded.contains(m.ID)) continue;
    out.push_back({path, std::move(m), Direction::kUp});
  }
  return Status::Ok();
}

Status PlanDown(const MigrationFiles& files, const ReadFiles* read,
                const PassPlan& plan, VersionSet& recorded,
                std::vector<PlannedSection>& out) {
  int reversed = 0;
  for (const std::string& path : plan.files) {
    // Tested before loading, so a limit of 0 opens no file and a limit of 1 opens none after the
    // first match.
    if (plan.reverse_limit && reversed >= *plan.reverse_limit) break;
    if (recorded.empty()) break;
    QF_ASSIGN_OR_RETURN(Migration m, LoadKept(files, read, path));
    if (!recorded.contains(m.ID)) continue;
    // A later file with the same ID is then passed over instead of being reversed twice.
    recorded.erase(m.ID);
    ++reversed;
    out.push_back({path, std::move(m), Direction::kDown});
  }
  return Status::Ok();
}

}  // namespace

// `recorded` is a copy, so the caller's set stays as it was. With files 1, 2, 3 and versions 1 and
// 2 recorded, a redo without words gives 2 down, then 2 up and 3 up.
Result<std::vector<PlannedSection>> SectionsToRun(
    const MigrationFiles& files, Direction direction, bool redo,
    const std::vector<std::string>& words, const PassPlan& plan,
    VersionSet recorded, const ReadFiles* read) {
  std::vector<PlannedSection> sections;
  if (direction == Direction::kUp) {
    QF_RETURN_IF_ERROR(PlanUp(files, read, plan.files, recorded, sections));
    return sections;
  }
  QF_RETURN_IF_ERROR(PlanDown(files, read, plan, recorded, sections));
  if (!redo) return sections;
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files.migrationFiles(Direction::kUp));
  QF_ASSIGN_OR_RETURN(PassPlan up, PlanPass(files, Direction::kUp, true, words,
                                            std::move(listed)));
  QF_RETURN_IF_ERROR(PlanUp(files, read, up.files, recorded, sections));
  return sections;
}

void KeepDecoded(std::vector<PlannedSection>&& sections, ReadFiles& read) {
  for (PlannedSection& p : sections) {
    // A redo can list one path twice, down and up; the later migration then replaces the earlier
    // one.
    if (auto found = read.find(p.path); found != read.end()) {
      found->second.decoded =
          std::make_unique<Migration>(std::move(p.migration));
    }
  }
}

}  // namespace quillfen
