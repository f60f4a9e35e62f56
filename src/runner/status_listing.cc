/*
 * Merges the migration files with the versions a database has recorded, and describes the result
 * as lines, a summary and an exit status. MigrationStates builds the list and StateOf reduces the
 * fields of an entry to one EntryState, on which the state names and the counts by state rest.
 * PendingCount reads the applied flag instead. The code works only on the values passed in and
 * reads no file or database itself.
 */
#include "runner/status_listing.h"

#include <algorithm>
#include <set>

namespace quillfen {
namespace {

constexpr char kFileMissing[] = "(file missing)";

// Text as wide as the column or wider is returned whole; without the comparison the unsigned
// subtraction would wrap to a huge count. "abc" at width 5 gets two blanks.
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string_view ListedState(EntryState state) {
  switch (state) {
    case EntryState::kApplied:
    // The path column already says that the file is missing, so the state column only tells that
    // the version was applied.
    case EntryState::kMissingFile:
      return "applied";
    case EntryState::kModified:
      return "modified";
    case EntryState::kAppliedUnverified:
      return "applied (unverified)";
    case EntryState::kPending:
      return "pending";
    case EntryState::kPendingOutOfOrder:
      return "pending (out of order)";
    case EntryState::kSquashed:
      return "applied (squashed)";
  }
  return "pending";
}

}  // namespace

EntryState StateOf(const MigrationState& state) {
  // The order of these checks matters. An entry without a path is also marked applied, and a
  // squashed one is applied with `verified` left at kUnchanged, so either would come out as
  // kApplied if tested later.
  if (state.path.empty()) return EntryState::kMissingFile;
  if (state.squashed) return EntryState::kSquashed;
  if (!state.applied) {
    return state.out_of_order ? EntryState::kPendingOutOfOrder
                              : EntryState::kPending;
  }
  switch (state.verified) {
    case Verified::kModified:
      return EntryState::kModified;
    case Verified::kUnverified:
      return EntryState::kAppliedUnverified;
    case Verified::kUnchanged:
      break;
  }
  return EntryState::kApplied;
}

std::string_view StateName(EntryState state) {
  switch (state) {
    case EntryState::kApplied:
      return "applied";
    case EntryState::kModified:
      return "modified";
    case EntryState::kAppliedUnverified:
      return "applied_unverified";
    case EntryState::kPending:
      return "pending";
    case EntryState::kPendingOutOfOrder:
      return "pending_out_of_order";
    case EntryState::kMissingFile:
      return "missing_file";
    case EntryState::kSquashed:
      return "squashed";
  }
  return "pending";
}

std::vector<MigrationState> MigrationStates(
    std::vector<MigrationFileEntry> files,
    const std::vector<std::string>& recorded,
    const std::map<std::string, std::string>& checksums,
    const std::map<std::string, std::string>& squashed) {
  // Versions compare as text, so "10" comes before "9". The path breaks ties, which makes the
  // result independent of the order the files came in.
  std::sort(files.begin(), files.end(),
            [](const MigrationFileEntry& a, const MigrationFileEntry& b) {
              return a.version != b.version ? a.version < b.version
                                            : a.path < b.path;
            });
  // The set drops duplicate versions and sorts the rest, so its last element is the greatest.
  const std::set<std::string> applied(recorded.begin(), recorded.end());
  const std::string newest = applied.empty() ? "" : *applied.rbegin();
  std::set<std::string> with_file;
  std::vector<MigrationState> states;
  for (const MigrationFileEntry& f : files) {
    // Files that share a version each get an entry and are all applied or all pending together.
    MigrationState s{f.version, f.path, applied.contains(f.version)};
    if (s.applied) {
      auto known = checksums.find(f.version);
      s.verified = known == checksums.end()      ? Verified::kUnverified
                   : known->second == f.checksum ? Verified::kUnchanged
                                                 : Verified::kModified;
    } else {
      // With "1" and "3" recorded, a file "2" is out of order, while a file "4" is plainly
      // pending.
      s.out_of_order = f.version < newest;
    }
    states.push_back(std::move(s));
    with_file.insert(f.version);
  }
  bool any_squashed = false;
  for (const std::string& v : applied) {
    // A file that carries the version takes precedence, so a baseline still in place is listed as
    // a normal file and not as squashed.
    if (with_file.contains(v)) continue;
    auto original = squashed.find(v);
    if (original == squashed.end()) continue;
    MigrationState state{v, original->second, true};
    state.squashed = true;
    states.push_back(std::move(state));
    any_squashed = true;
  }
  if (any_squashed) {
    // Squashed entries were appended after the files and have to move to their place by version.
    // The stable sort keeps files of equal version in path order.
    std::stable_sort(states.begin(), states.end(),
                     [](const MigrationState& a, const MigrationState& b) {
                       return a.version < b.version;
                     });
  }
  // These are added after the sort so that they stay at the end of the list.
  for (const std::string& v : applied) {
    if (!with_file.contains(v) && !squashed.contains(v)) {
      states.push_back({v, "", true});
    }
  }
  return states;
}

std::vector<std::string> StatusLines(
    const std::vector<MigrationState>& states) {
  size_t version_width = 0;
  size_t path_width = 0;
  for (const MigrationState& s : states) {
    version_width = std::max(version_width, s.version.size());
    // The size of the array includes its terminating null, hence the minus one.
    path_width = std::max(
        path_width, s.path.empty() ? sizeof kFileMissing - 1 : s.path.size());
  }
  std::vector<std::string> lines;
  for (const MigrationState& s : states) {
    lines.push_back(Padded(s.version, version_width) + "  " +
                    Padded(s.path.empty() ? kFileMissing : s.path, path_width) +
                    "  " + std::string(ListedState(StateOf(s))));
  }
  return lines;
}

size_t CountOf(const std::vector<MigrationState>& states, EntryState state) {
  return std::count_if(
      states.begin(), states.end(),
      [state](const MigrationState& s) { return StateOf(s) == state; });
}

size_t PendingCount(const std::vector<MigrationState>& states) {
  // Entries without a file and squashed ones are built with `applied` set, so they do not count as
  // pending.
  return std::count_if(states.begin(), states.end(),
                       [](const MigrationState& s) { return !s.applied; });
}

std::string StatusSummary(const std::vector<MigrationState>& states) {
  const size_t pending = PendingCount(states);
  const size_t missing = CountOf(states, EntryState::kMissingFile);
  // Whatever is not pending counts as applied, including modified, squashed and missing entries.
  // Five entries with two pending and one missing give "3 applied, 2 pending. 1 recorded version
  // has no migration file."
  std::string text = std::to_string(states.size() - pending) + " applied, " +
                     std::to_string(pending) + " pending.";
  std::string attention;
  // The first note starts with a blank and later ones with a comma, whichever of them are zero:
  // one modified and two squashed give " 1 modified, 2 squashed".
  auto note = [&](size_t n, const char* what) {
    if (n == 0) return;
    attention += (attention.empty() ? " " : ", ") + std::to_string(n) + what;
  };
  note(CountOf(states, EntryState::kModified), " modified");
  note(CountOf(states, EntryState::kAppliedUnverified), " unverified");
  note(CountOf(states, EntryState::kPendingOutOfOrder), " out of order");
  note(CountOf(states, EntryState::kSquashed), " squashed");
  if (!attention.empty()) text += attention + ".";
  if (missing > 0) {
    text +=
        " " + std::to_string(missing) +
        (missing == 1 ? " recorded version has" : " recorded versions have") +
        " no migration file.";
  }
  return text;
}

}  // namespace quillfen

namespace quillfen {

// A modified file outranks pending ones when both exist. Unverified, squashed and missing entries
// do not change the result.
Status StatusExit(const std::vector<MigrationState>& states) {
  if (CountOf(states, EntryState::kModified) > 0) return Status::Modified();
  if (PendingCount(states) > 0) return Status::Pending();
  return Status::Ok();
}

}  // namespace quillfen
