#include "scratch/replay.h"

#include <memory>

namespace quillfen {

Result<std::vector<ReplayFile>> LoadReplayFiles(
    const MigrationFiles& files, const std::vector<std::string>& paths) {
  std::vector<ReplayFile> loaded;
  loaded.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string checksum;
    QF_ASSIGN_OR_RETURN(Migration m, files.Load(path, &checksum));
    loaded.push_back({path, std::move(m), std::move(checksum)});
  }
  return loaded;
}

Status ReplayStep(MigInterface& db, const RunSafety& safety,
                  const ReplayFile& file, Direction direction) {
  const Migration& m = file.migration;
  const UpDown& section = direction == Direction::kUp ? m.Up : m.Down;
  QF_RETURN_IF_ERROR(CheckSectionToRun(file.path, section, direction));
  QF_ASSIGN_OR_RETURN(std::unique_ptr<MigrationTransaction> unit,
                      db.BeginMigration(safety));
  SectionRun run =
      unit->Run(m, section, direction,
                direction == Direction::kUp ? file.checksum : std::string());
  Status s = std::move(run.status);
  if (s.ok()) s = unit->Commit();
  if (s.ok()) return s;
  // The first line is the database's error; the rest of a session's report
  // is advice for a target's history.
  const std::string& message = s.message();
  return Status(s.kind() == ErrorKind::kFile ? ErrorKind::kFile
                                             : ErrorKind::kMigrationFailed,
                message.substr(0, message.find('\n')));
}

Status ReplayUp(MigInterface& db, const RunSafety& safety,
                const std::vector<ReplayFile>& files) {
  for (const ReplayFile& file : files) {
    Status s = ReplayStep(db, safety, file, Direction::kUp);
    if (!s.ok()) return s.WithPrefix(file.path + ": ");
  }
  return Status::Ok();
}

}  // namespace quillfen
