// Which migration files one pass of the runner handles, in which order and
// how, decided from the listed files and the words after the action.
#ifndef QUILLFEN_RUNNER_PASS_PLAN_H_
#define QUILLFEN_RUNNER_PASS_PLAN_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration_file.h"

namespace quillfen {

struct PassPlan {
  // Paths in handling order: ascending up, newest first down.
  std::vector<std::string> files;
  // True when the versions were named on the command line.
  bool force = false;
  // Down passes: how many recorded migrations may be reversed at most;
  // nullopt reverses every recorded one among `files`. Unused up.
  std::optional<int> reverse_limit;
};

// A down count word: digits with at most one leading "-", at most 9 digits.
// Returns the count, or nullopt when the word is no count.
std::optional<int> ParseDownCount(std::string_view word);

// Plans one pass in `direction`. `listed` is migrationFiles of that
// direction; `words` the arguments after the action (they count only when
// the first one is not empty). Named versions are resolved with
// files.checkMigrationFilesExists.
//   up:            all listed, or the named files ascending (force).
//   down:          a count word N reverses the N newest recorded (default 1);
//                  other words name files, whose recorded versions are all
//                  reversed, newest first (force).
//   redo, down:    the newest recorded, or the smallest named file (force).
//   redo, up:      as up.
// Failures, nothing run: a named file missing (kFile) in up ("Any one of
// the version number of the file mentioned is wrong.") or redo ("Version
// number of the file mentioned is wrong."), both [ERROR] lines; a down word
// that is neither a count nor names files ("Wrong count to be reversed, only
// integer values accepted.", an [ERROR] frame in a log line).
Result<PassPlan> PlanPass(const MigrationFiles& files, Direction direction,
                          bool redo, const std::vector<std::string>& words,
                          std::vector<std::string> listed);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_PASS_PLAN_H_
