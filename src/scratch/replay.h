// Migration files replayed on a scratch database: each section run as up
// and down run it (one transaction where the database rolls schema changes
// back, the history row recorded or removed), without a run lock, which no
// other run of a scratch database needs.
#ifndef QUILLFEN_SCRATCH_REPLAY_H_
#define QUILLFEN_SCRATCH_REPLAY_H_

#include <string>
#include <vector>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration.h"
#include "document/migration_file.h"
#include "session/mig_interface.h"

namespace quillfen {

// A migration file as read for a replay.
struct ReplayFile {
  std::string path;
  Migration migration;
  std::string checksum;  // of its bytes
};

// Reads and decodes every file of `paths`, in the order given. Fails at the
// first invalid one (MigrationFiles::Load).
Result<std::vector<ReplayFile>> LoadReplayFiles(
    const MigrationFiles& files, const std::vector<std::string>& paths);

// Runs the `direction` section of `file` on `db` and records (up) or
// removes (down) its version. Fails with the error of the statement that
// failed: the database's own message, without the advice on mending a
// target's history that a real run gives (kMigrationFailed, or the section
// check's kFile).
Status ReplayStep(MigInterface& db, const RunSafety& safety,
                  const ReplayFile& file, Direction direction);

// ReplayStep up for every file of `files`, in order; fails at the first
// that fails, naming its path.
Status ReplayUp(MigInterface& db, const RunSafety& safety,
                const std::vector<ReplayFile>& files);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_REPLAY_H_
