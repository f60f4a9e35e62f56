// repair, mark, unmark and baseline: changes of the history that run no
// migration, checked in full before the one transaction that makes them.
#include <algorithm>
#include <set>

#include "runner/runner.h"

namespace quillfen {
namespace {

std::string Lines(const std::vector<std::string>& items) {
  std::string lines;
  for (const std::string& item : items) lines += "  " + item + "\n";
  return lines;
}

// "<n> version(s) <what>:" and a line per version.
std::string Listed(const std::vector<std::string>& versions,
                   const char* what_one, const char* what_many) {
  // Ends with a line break, so that more text can follow directly. One version "5" gives "1
  // version names no migration file:" and then a line with "5".
  return std::to_string(versions.size()) +
         (versions.size() == 1 ? " version " + std::string(what_one)
                               : " versions " + std::string(what_many)) +
         ":\n" + Lines(versions);
}

}  // namespace

// Opens the history for the commands below, in a fixed order: settings, dialect, lock, tables,
// versions, checksums. The lock comes before the reads so that the checks and the later change
// rest on what was read under it. Only the versions are returned; the checksums are left in
// checksums_, where Repair looks them up.
Result<Runner::VersionSet> Runner::OpenHistory(bool create) {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(MigInterface * db, Dialect());
  // A lock this Runner already holds is kept and not taken again.
  if (!lock_) {
    QF_ASSIGN_OR_RETURN(lock_, db->LockRun(safety_));
  }
  if (create) QF_RETURN_IF_ERROR(CreateMissingTables(*db));
  QF_ASSIGN_OR_RETURN(VersionSet recorded, Recorded(*db));
  QF_RETURN_IF_ERROR(ReadChecksums(*db));
  return recorded;
}

// Makes all changes in one call and prints `lines` only after it succeeds, so no success is
// reported for a change that failed. It uses db_ and lock_ as OpenHistory left them, so that has
// to be called first.
Status Runner::Commit(const std::vector<HistoryChange>& changes,
                      const std::vector<std::string>& lines) {
  QF_RETURN_IF_ERROR(db_->ChangeHistory(changes, safety_));
  // Marked or unmarked by hand, a migration left in flight is settled.
  const std::string in_flight = lock_ ? lock_->InFlight() : "";
  for (const HistoryChange& change : changes) {
    // The version is what follows the first blank: a text "w 7" gives "7". An empty text has no
    // blank, so nothing is settled.
    const size_t blank = in_flight.find(' ');
    if (blank != std::string::npos &&
        change.kind != HistoryChange::Kind::kRepair &&
        in_flight.substr(blank + 1) == change.version) {
      QF_RETURN_IF_ERROR(lock_->SettleInFlight());
      break;
    }
  }
  for (const std::string& line : lines) {
    console_.PrintStatus(Label::kSuccess, line);
  }
  return Status::Ok();
}

// Records the present checksum of each applied file where none is recorded or a different one is.
// The directory is read before the history is opened, so an invalid file ends the command before
// the lock is taken.
Status Runner::Repair() {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(FileInventory files, DirectoryInventory());
  QF_ASSIGN_OR_RETURN(VersionSet recorded, OpenHistory());
  std::vector<HistoryChange> changes;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const InventoryEntry file = files.entry(i);
    // A file not yet applied has nothing to repair.
    if (!recorded.contains(file.version)) continue;
    auto known = checksums_.find(file.version);
    if (known != checksums_.end() && known->second == file.checksum) continue;
    changes.push_back(
        {HistoryChange::Kind::kRepair, file.version, file.checksum});
    lines.push_back(file.path + " Checksum recorded (it was " +
                    (known == checksums_.end() ? "unverified" : "modified") +
                    ").");
  }
  if (changes.empty()) {
    console_.PrintStatus(Label::kInfo,
                         "Nothing to repair: the checksum of every applied "
                         "migration file is recorded and matches.");
    return Status::Ok();
  }
  return Commit(changes, lines);
}

// Gives the entry of a file from the inventory when it is there, and otherwise loads the file
// itself. Either way the version comes from the document and not from the file's name.
Result<InventoryEntry> Runner::FileOfPath(const FileInventory& files,
                                          const std::string& path) const {
  if (std::size_t i = files.Find(path); i != FileInventory::kNotFound) {
    return files.entry(i);
  }
  // A path the directory's listing does not give (a subdirectory's file).
  std::string checksum;
  QF_ASSIGN_OR_RETURN(Migration m, files_.Load(path, &checksum));
  return InventoryEntry{path, m.ID, checksum};
}

// Records versions as applied without running them. Every word is checked before anything changes,
// and one bad word refuses them all: with 1 recorded and the words 1, 2 and 9, where 9 has no
// file, 2 is not marked either and the message lists 9 and 1.
Status Runner::Mark(const std::vector<std::string>& versions) {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(FileInventory files, DirectoryInventory());
  QF_ASSIGN_OR_RETURN(VersionSet recorded, OpenHistory(/*create=*/true));
  std::vector<HistoryChange> changes;
  std::vector<std::string> lines, no_file, already;
  std::set<std::string> seen;
  for (const std::string& word : versions) {
    // Looked up one word at a time, because a call with all of them would fail at the first
    // missing file and hide the rest.
    Result<std::vector<std::string>> path =
        files_.checkMigrationFilesExists({word});
    if (!path.ok()) {
      no_file.push_back(files_.VersionOfWord(word));
      continue;
    }
    QF_ASSIGN_OR_RETURN(InventoryEntry file, FileOfPath(files, path->front()));
    if (recorded.contains(file.version)) {
      already.push_back(file.version);
    } else if (seen.insert(file.version).second) {
      // Reached only the first time a version is seen, so a word given twice makes one change and
      // one line.
      changes.push_back(
          {HistoryChange::Kind::kMark, file.version, file.checksum});
      lines.push_back(path->front() + " Marked as applied (not run).");
    }
  }
  if (!no_file.empty() || !already.empty()) {
    std::string text = "mark records nothing: ";
    if (!no_file.empty()) {
      text +=
          Listed(no_file, "names no migration file", "name no migration file");
    }
    if (!already.empty()) {
      text += (no_file.empty() ? "" : "and ") +
              Listed(already, "is recorded as applied already",
                     "are recorded as applied already");
    }
    return Status(ErrorKind::kRefused,
                  text +
                      "Nothing was changed (\"quillfen status\" lists "
                      "the versions and their files).");
  }
  return Commit(changes, lines);
}

// Removes the records of the versions named, again all or none. It reads no migration files, so a
// version whose file is missing or invalid can still be unmarked.
Status Runner::Unmark(const std::vector<std::string>& versions) {
  QF_ASSIGN_OR_RETURN(VersionSet recorded, OpenHistory());
  std::vector<HistoryChange> changes;
  std::vector<std::string> lines, unknown;
  std::set<std::string> seen;
  for (const std::string& word : versions) {
    const std::string version = files_.VersionOfWord(word);
    if (!recorded.contains(version)) {
      unknown.push_back(version);
    } else if (seen.insert(version).second) {
      // There is no checksum to record when a record is removed.
      changes.push_back({HistoryChange::Kind::kUnmark, version, ""});
      lines.push_back(version +
                      " Unmarked: no longer recorded as applied "
                      "(not reversed).");
    }
  }
  if (!unknown.empty()) {
    return Status(ErrorKind::kRefused,
                  "unmark removes nothing: " +
                      Listed(unknown, "is not recorded", "are not recorded") +
                      "Nothing was changed (\"quillfen status\" lists the "
                      "recorded versions).");
  }
  return Commit(changes, lines);
}

// Marks the named version's file and the unrecorded files before it as applied. With files 1 to 4
// and only 1 recorded, a baseline of 3 marks 2 and 3 and leaves 4 pending.
Status Runner::Baseline(const std::string& version) {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(FileInventory files, DirectoryInventory());
  QF_ASSIGN_OR_RETURN(VersionSet recorded, OpenHistory(/*create=*/true));
  Result<std::vector<std::string>> named =
      files_.checkMigrationFilesExists({version});
  if (!named.ok()) {
    return Status(ErrorKind::kRefused,
                  "baseline records nothing: " +
                      Listed({files_.VersionOfWord(version)},
                             "names no migration file", "") +
                      "Nothing was changed.");
  }
  QF_ASSIGN_OR_RETURN(InventoryEntry last, FileOfPath(files, named->front()));
  std::vector<HistoryChange> changes;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const InventoryEntry file = files.entry(i);
    // Versions are compared as strings, byte by byte: "10" is below "3" and would be marked by a
    // baseline of 3. Versions of equal length do not show this difference.
    if (file.version > last.version || recorded.contains(file.version)) {
      continue;
    }
    changes.push_back(
        {HistoryChange::Kind::kMark, file.version, file.checksum});
    lines.push_back(file.path + " Marked as applied (not run).");
  }
  if (changes.empty()) {
    console_.PrintStatus(Label::kInfo,
                         "Nothing to baseline: every migration "
                         "file up to " +
                             last.version + " is recorded already.");
    return Status::Ok();
  }
  return Commit(changes, lines);
}

// Removes the row of the table lock. It does not go through OpenHistory, since that would first
// try to take the run lock itself.
Status Runner::Unlock() {
  QF_RETURN_IF_ERROR(CheckSettings());
  QF_ASSIGN_OR_RETURN(MigInterface * db, Dialect());
  const std::string table = db->writer().lockTable();
  QF_ASSIGN_OR_RETURN(std::optional<std::string> removed, db->RemoveRunLock());
  // No row is a normal outcome and not an error, so the command can be repeated.
  if (!removed.has_value()) {
    console_.PrintStatus(Label::kInfo, "No run lock row in " + table +
                                           ": no run holds the table lock.");
    return Status::Ok();
  }
  console_.PrintStatus(Label::kSuccess, "Removed the run lock row of " +
                                            *removed + " from " + table + ".");
  return Status::Ok();
}

}  // namespace quillfen
