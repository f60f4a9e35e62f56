// Verify: every migration's down tried on a scratch database. Each
// migration in turn is applied (up), reversed (down) and applied again;
// the schema after the down must be the one before the up, and the second
// up must succeed and make the schema the first one made.
#ifndef QUILLFEN_SCRATCH_VERIFY_H_
#define QUILLFEN_SCRATCH_VERIFY_H_

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/status.h"
#include "schema/schema_diff.h"
#include "scratch/replay.h"
#include "scratch/scratch_server.h"
#include "session/mig_interface.h"

namespace quillfen {

struct VerifyFinding {
  enum class Kind {
    kDownFails,      // the down section failed (error)
    kDownDiffers,    // the schema after the down is not the one before
                     // the up (differences: before / after)
    kReplayFails,    // the up failed when run again after the down
    kReplayDiffers,  // the second up made another schema than the first
                     // (differences: first / second)
  };
  Kind kind;
  std::string path;
  std::string error;
  std::vector<SchemaDifference> differences;
};

struct VerifyReport {
  std::size_t verified = 0;  // migrations verified, with or without findings
  std::vector<VerifyFinding> findings;
};

// What Verify says of each migration it verified as it goes: `findings`
// are this migration's (none when it passed).
using VerifyProgress = std::function<void(
    const ReplayFile& file, const std::vector<VerifyFinding>& findings)>;

// Verifies `files` (every migration file, in version order) on scratch
// databases of `server`: those whose path is in `selected` (all when it is
// empty) as described above, the others only applied, as far as the last
// selected one. After a finding the schema of the scratch database is no
// longer the migrations', so a fresh scratch database is made and the
// migrations up to this one are applied there before going on. Fails,
// without a report, when a migration's first up fails (naming it) or on
// another error of the database.
Result<VerifyReport> Verify(ScratchServer& server,
                            const std::vector<ReplayFile>& files,
                            const std::set<std::string>& selected,
                            const RunSafety& safety,
                            const VerifyProgress& progress);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_VERIFY_H_
