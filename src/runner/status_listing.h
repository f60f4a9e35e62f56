// The lines of the status action: every migration file with its state, then
// the recorded versions no file carries.
#ifndef QUILLFEN_RUNNER_STATUS_LISTING_H_
#define QUILLFEN_RUNNER_STATUS_LISTING_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

struct MigrationFileEntry {
  std::string version;  // the document's id
  std::string path;
};

struct MigrationState {
  std::string version;
  std::string path;  // empty: recorded, but no migration file carries it
  bool applied = false;
};

// The state of an entry, as the status listing and its JSON form name it.
enum class EntryState { kApplied, kPending, kMissingFile };
EntryState StateOf(const MigrationState& state);
// "applied", "pending" or "missing_file".
std::string_view StateName(EntryState state);

// The files (any order) in version order (byte order of the version, then
// of the path), each applied when `recorded` holds its version, followed by
// the recorded versions that no file carries, ascending.
std::vector<MigrationState> MigrationStates(
    std::vector<MigrationFileEntry> files,
    const std::vector<std::string>& recorded);

// One line per state, the columns padded to their widest entry:
//   "<version>  <path>  applied" / "... pending"
//   "<version>  (file missing)  applied"
std::vector<std::string> StatusLines(const std::vector<MigrationState>& states);

// "<a> applied, <p> pending." followed, when recorded versions have no
// file, by " 1 recorded version has no migration file." (or "<n> recorded
// versions have ...").
std::string StatusSummary(const std::vector<MigrationState>& states);

// The number of pending files among `states`.
size_t PendingCount(const std::vector<MigrationState>& states);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_STATUS_LISTING_H_
