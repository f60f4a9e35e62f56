// The lines of the status action: every migration file with its state, then
// the recorded versions no file carries.
#ifndef QUILLFEN_RUNNER_STATUS_LISTING_H_
#define QUILLFEN_RUNNER_STATUS_LISTING_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

struct MigrationFileEntry {
  std::string version;  // the document's id
  std::string path;
  std::string checksum;  // SHA-256 of the file's bytes
};

// What the checksum table says of an applied file.
enum class Verified {
  kUnchanged,   // its checksum is recorded and matches the file
  kModified,    // its checksum is recorded and does not match
  kUnverified,  // no checksum is recorded (applied before they were)
};

struct MigrationState {
  std::string version;
  std::string path;  // empty: recorded, but no migration file carries it
  bool applied = false;
  Verified verified = Verified::kUnchanged;  // applied files only
  // Pending and older than the newest recorded version.
  bool out_of_order = false;
  // Recorded, its file replaced by a squash's baseline (`path` is the
  // original's in the squash directory).
  bool squashed = false;
};

// The state of an entry, as the status listing and its JSON form name it.
enum class EntryState {
  kApplied,
  kModified,
  kAppliedUnverified,
  kPending,
  kPendingOutOfOrder,
  kMissingFile,
  kSquashed,
};
EntryState StateOf(const MigrationState& state);
// "applied", "modified", "applied_unverified", "pending",
// "pending_out_of_order", "missing_file" or "squashed".
std::string_view StateName(EntryState state);

// The files (any order) in version order (byte order of the version, then
// of the path), each applied when `recorded` holds its version, followed by
// the recorded versions that no file carries, ascending. An applied file is
// checked against `checksums` (version to checksum, the rows of the
// checksum table; empty when there is none); a pending one is out of order
// when its version is smaller than the greatest recorded version.
// A recorded version that no file carries but that a squash replaced
// (`squashed`: version to the original's path in its squash directory) is
// squashed instead, in version order among the files.
std::vector<MigrationState> MigrationStates(
    std::vector<MigrationFileEntry> files,
    const std::vector<std::string>& recorded,
    const std::map<std::string, std::string>& checksums,
    const std::map<std::string, std::string>& squashed = {});

// One line per state, the columns padded to their widest entry:
//   "<version>  <path>  applied" / "... modified" / "... applied
//   (unverified)" / "... pending" / "... pending (out of order)"
//   "<version>  (file missing)  applied"
//   "<version>  <original's path>  applied (squashed)"
std::vector<std::string> StatusLines(const std::vector<MigrationState>& states);

// "<a> applied, <p> pending." followed by what needs attention, each only
// when there is some: " <m> modified, <u> unverified, <o> out of order."
// (the applied files whose bytes changed, the applied versions without a
// checksum, the pending files older than the newest applied version),
// " <s> squashed." (applied versions whose file a squash replaced), and
// " 1 recorded version has no migration file." (or "<n> recorded versions
// have ...").
std::string StatusSummary(const std::vector<MigrationState>& states);

// The number of entries of `states` in `state`.
size_t CountOf(const std::vector<MigrationState>& states, EntryState state);
// The number of pending files among `states` (out of order or not).
size_t PendingCount(const std::vector<MigrationState>& states);

// What "status --exit-code" ends with: Status::Modified() (exit 4) when an
// applied file is modified, else Status::Pending() (exit 3) when a file is
// pending, else OK.
Status StatusExit(const std::vector<MigrationState>& states);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_STATUS_LISTING_H_
