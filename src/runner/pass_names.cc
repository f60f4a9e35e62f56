#include "runner/pass_names.h"

#include <map>

#include "sql/name_limit.h"

namespace quillfen {
namespace {

// The sections to check of one file.
struct Sections {
  bool up = false;
  bool down = false;
};

Result<Migration> LoadFrom(const MigrationFiles& files, const ReadFiles& read,
                           const std::string& path) {
  if (auto found = read.find(path); found != read.end()) {
    return files.Decode(path, found->second.bytes);
  }
  return files.Load(path);
}

// The files of `paths` (handling order) that a pass in `direction` runs,
// at most `limit` of them; stops at a file it cannot read.
std::vector<std::string> DueFiles(
    const MigrationFiles& files, const ReadFiles& read,
    const std::vector<std::string>& paths, Direction direction,
    const std::unordered_set<std::string>& recorded, std::optional<int> limit) {
  std::vector<std::string> due;
  for (const std::string& path : paths) {
    if (limit && static_cast<int>(due.size()) >= *limit) break;
    std::string version = files.VersionInPath(path);
    if (version.empty()) {
      Result<Migration> m = LoadFrom(files, read, path);
      if (!m.ok()) break;
      version = m->ID;
    }
    if (recorded.contains(version) == (direction == Direction::kDown)) {
      due.push_back(path);
    }
  }
  return due;
}

}  // namespace

Status CheckPassNames(const MigrationFiles& files, const SqlWriter& writer,
                      const PassNames& pass, const ReadFiles& read) {
  if (!sql::NameLimitOf(writer.dbType())) return Status::Ok();
  const bool down = pass.direction == Direction::kDown;
  std::map<std::string, Sections> check;
  for (const std::string& path :
       DueFiles(files, read, pass.paths, pass.direction, pass.recorded,
                down ? pass.reverse_limit : std::nullopt)) {
    Sections& s = check[path];
    (down ? s.down : s.up) = true;
    // What a redo reverses it applies again.
    if (down && pass.redo_listed != nullptr) s.up = true;
  }
  if (pass.redo_listed != nullptr) {
    for (const std::string& path :
         DueFiles(files, read, *pass.redo_listed, Direction::kUp, pass.recorded,
                  std::nullopt)) {
      check[path].up = true;
    }
  }
  for (const auto& [path, sections] : check) {
    Result<Migration> m = LoadFrom(files, read, path);
    if (!m.ok()) continue;  // reported when the pass reaches it
    Status s = sections.up ? writer.CheckNames(m->Up, "up") : Status::Ok();
    if (s.ok() && sections.down) s = writer.CheckNames(m->Down, "down");
    if (!s.ok()) return InvalidMigrationFile(path, s);
  }
  return Status::Ok();
}

}  // namespace quillfen
