#include "runner/status_listing.h"

#include <algorithm>
#include <set>

namespace quillfen {
namespace {

constexpr char kFileMissing[] = "(file missing)";

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

EntryState StateOf(const MigrationState& state) {
  if (state.path.empty()) return EntryState::kMissingFile;
  return state.applied ? EntryState::kApplied : EntryState::kPending;
}

std::string_view StateName(EntryState state) {
  switch (state) {
    case EntryState::kApplied:
      return "applied";
    case EntryState::kPending:
      return "pending";
    case EntryState::kMissingFile:
      return "missing_file";
  }
  return "pending";
}

std::vector<MigrationState> MigrationStates(
    std::vector<MigrationFileEntry> files,
    const std::vector<std::string>& recorded) {
  std::sort(files.begin(), files.end(),
            [](const MigrationFileEntry& a, const MigrationFileEntry& b) {
              return a.version != b.version ? a.version < b.version
                                            : a.path < b.path;
            });
  const std::set<std::string> applied(recorded.begin(), recorded.end());
  std::set<std::string> with_file;
  std::vector<MigrationState> states;
  for (const MigrationFileEntry& f : files) {
    states.push_back({f.version, f.path, applied.contains(f.version)});
    with_file.insert(f.version);
  }
  for (const std::string& v : applied) {
    if (!with_file.contains(v)) states.push_back({v, "", true});
  }
  return states;
}

std::vector<std::string> StatusLines(
    const std::vector<MigrationState>& states) {
  size_t version_width = 0;
  size_t path_width = 0;
  for (const MigrationState& s : states) {
    version_width = std::max(version_width, s.version.size());
    path_width = std::max(
        path_width, s.path.empty() ? sizeof kFileMissing - 1 : s.path.size());
  }
  std::vector<std::string> lines;
  for (const MigrationState& s : states) {
    lines.push_back(Padded(s.version, version_width) + "  " +
                    Padded(s.path.empty() ? kFileMissing : s.path, path_width) +
                    "  " + (s.applied ? "applied" : "pending"));
  }
  return lines;
}

size_t PendingCount(const std::vector<MigrationState>& states) {
  return std::count_if(states.begin(), states.end(),
                       [](const MigrationState& s) { return !s.applied; });
}

std::string StatusSummary(const std::vector<MigrationState>& states) {
  const size_t pending = PendingCount(states);
  const size_t missing =
      std::count_if(states.begin(), states.end(),
                    [](const MigrationState& s) { return s.path.empty(); });
  std::string text = std::to_string(states.size() - pending) + " applied, " +
                     std::to_string(pending) + " pending.";
  if (missing > 0) {
    text +=
        " " + std::to_string(missing) +
        (missing == 1 ? " recorded version has" : " recorded versions have") +
        " no migration file.";
  }
  return text;
}

}  // namespace quillfen
