/*
 * Words the refusals that stop a run and holds the Runner checks that decide when to return them.
 * ReadChecksums has to run first: it fills checksums_ and squashes_, which the checks for squashes
 * and modified files look up. The checks take the recorded versions from their caller, and some
 * also use the plan or the inventory of files read earlier. Each returns Ok when it finds nothing
 * to refuse, and otherwise a kRefused status whose text says what was found and how to go on. None
 * of the Refuse methods changes the history or a member.
 */
#include "runner/file_checks.h"

#include <algorithm>
#include <functional>

#include "runner/runner.h"

namespace quillfen {
namespace {

std::string FileLines(const std::vector<NamedFile>& files) {
  std::string lines;
  for (const NamedFile& f : files) {
    lines += "  " + f.version + "  " + f.path + "\n";
  }
  return lines;
}

// Puts the number before the fitting wording, so 1 gives "1 applied migration file was" and 3
// gives "3 applied migration files were"; zero takes the plural.
std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Status ModifiedFilesError(const std::vector<NamedFile>& files) {
  return Status(
      ErrorKind::kRefused,
      Count(files.size(), "applied migration file was",
            "applied migration files were") +
          " modified after being applied (its checksum no longer matches "
          "the one recorded):\n" +
          FileLines(files) +
          "Nothing was run. A migration that was applied does not run "
          "again, so an edit of its file reaches no database that has it "
          "already. Undo the edit and make the change in a new migration; "
          "after an edit that was reviewed and is meant to stay, \"quillfen "
          "repair\" records the files' checksums as they are now; "
          "-allowModified runs up, down and redo all the same.");
}

// Here `newest` is how many versions were looked at, while `count` is the number asked for, and
// the two differ when the history is shorter. With three recorded versions, a count of 5 and one
// file missing, the text reads "1 of the 3 newest recorded versions (those down 5 would reverse)
// has no migration file". `missing` must not be empty, as the wording takes for granted that a
// file is missing.
Status MissingNewestError(const std::vector<std::string>& missing,
                          size_t newest, int count, const std::string& action) {
  std::string first;
  if (newest == 1) {
    first = "The newest recorded version has no migration file, so " + action +
            " cannot reverse it:\n";
  } else {
    first = std::to_string(missing.size()) + " of the " +
            std::to_string(newest) + " newest recorded versions (those " +
            action + " " + std::to_string(count) + " would reverse) " +
            (missing.size() == 1 ? "has" : "have") + " no migration file:\n";
  }
  std::string lines;
  for (const std::string& version : missing) lines += "  " + version + "\n";
  return Status(
      ErrorKind::kRefused,
      first + lines +
          "Nothing was run: an older migration is never reversed in place "
          "of a newer one. Restore the missing file and run " +
          action +
          " again; if that migration was undone by hand, \"quillfen unmark "
          "VERSION\" removes its record; \"quillfen down VERSION\" reverses "
          "only the versions named.");
}

// Unlike in MissingNewestError, `newest` is a version here, not a number of versions.
Status OutOfOrderError(const std::vector<NamedFile>& files,
                       const std::string& newest) {
  return Status(
      ErrorKind::kRefused,
      Count(files.size(), "pending migration file is",
            "pending migration files are") +
          " older than the newest applied version " + newest +
          " (-strictOrder):\n" + FileLines(files) +
          "Nothing was applied. Give such a migration a version newer than " +
          newest +
          " (generate it again with \"quillfen add\"), or apply it without "
          "-strictOrder.");
}

std::string ChecksumTableCreatedLine(const std::string& table) {
  return "Created the checksum table " + table +
         " beside the history table: versions applied before it are "
         "unverified until \"quillfen repair\" records their files' "
         "checksums.";
}

// Loads the squash records and the recorded checksums for the checks below. A real run makes the
// checksum table when it is missing; a dry run only reports that it is missing, since it must not
// change the database.
Status Runner::ReadChecksums(MigInterface& db) {
  // Cleared first because a dry run can return before the table is read. The map is then empty,
  // and RefuseModified finds nothing to compare instead of using entries of an earlier call.
  checksums_.clear();
  QF_ASSIGN_OR_RETURN(squashes_, ReadSquashRecords(config_.MigrationDirectory));
  if (shape_.dry_run) {
    if (history_missing_) return Status::Ok();
    QF_ASSIGN_OR_RETURN(bool exists, db.ChecksumTableExists());
    if (!exists) {
      console_.PrintStatus(Label::kInfo,
                           "The checksum table " + db.writer().checksumTable() +
                               " does not exist yet: a real run creates it.");
      return Status::Ok();
    }
  } else {
    QF_ASSIGN_OR_RETURN(bool created, db.EnsureChecksumTable());
    if (created) {
      console_.PrintStatus(
          Label::kInfo, ChecksumTableCreatedLine(db.writer().checksumTable()));
    }
  }
  QF_ASSIGN_OR_RETURN(checksums_, db.RecordedChecksums());
  // Takes both maps, so it has to come after the two assignments that fill them.
  CountBaselinesAsReplaced(squashes_, checksums_);
  return Status::Ok();
}

// Stops an up pass that would run the baseline of a squash on a database holding part of what the
// baseline replaced. Say baseline 3 replaced 1, 2 and 3, and the database recorded 1 and 2: the
// text then says 2 of 3 migrations are applied, "(1 ... 2) but not 3". The first such file in plan
// order ends the check.
Status Runner::RefusePartlySquashed(const PassPlan& plan,
                                    const VersionSet& recorded) {
  for (const std::string& path : plan.files) {
    const std::string version = files_.VersionInPath(path);
    auto squash = squashes_.find(version);
    if (squash == squashes_.end() || recorded.contains(version)) continue;
    std::vector<std::string> applied;
    for (const std::string& v : squash->second.versions) {
      if (recorded.contains(v)) applied.push_back(v);
    }
    // With none of the replaced versions recorded, the baseline makes the schema for the first
    // time and may run.
    if (applied.empty()) continue;
    const std::string originals =
        SquashDirectory(config_.MigrationDirectory, version);
    return Status(
        ErrorKind::kRefused,
        path + " is the baseline of a squash of " +
            std::to_string(squash->second.versions.size()) +
            " migrations, of which this database has applied " +
            std::to_string(applied.size()) + " (" + applied.front() +
            (applied.size() > 1 ? " ... " + applied.back() : "") +
            ") but not " + version +
            " itself: the baseline would make their schema a second time. "
            "Nothing was run.\nApply the rest of the originals first, then "
            "run up again:\n  quillfen -migDir=" +
            originals + " up");
  }
  return Status::Ok();
}

// Stops the down of a baseline when the versions it replaced are recorded one by one. The caller
// passes a recorded `version`, which is why the message counts it in with `others + 1`. If
// baseline 3 replaced 1, 2 and 3 and all are recorded, `others` is 2: the text speaks of 3
// migrations, 2 of which would stay recorded.
Status Runner::RefuseReversingSquashed(const std::string& path,
                                       const std::string& version,
                                       const VersionSet& recorded) {
  auto squash = squashes_.find(version);
  if (squash == squashes_.end()) return Status::Ok();
  std::size_t others = 0;
  for (const std::string& v : squash->second.versions) {
    // The list of replaced versions can contain the baseline's own version, which must not count
    // as another one.
    if (v != version && recorded.contains(v)) ++others;
  }
  if (others == 0) return Status::Ok();
  return Status(
      ErrorKind::kRefused,
      path + " is the baseline of a squash, and this database applied the " +
          std::to_string(others + 1) +
          " migrations it replaced one by one: its down would remove the "
          "schema of all of them and leave " +
          std::to_string(others) +
          " of them recorded. Nothing was run.\nReverse them with the "
          "originals "
          "instead:\n  quillfen -migDir=" +
          SquashDirectory(config_.MigrationDirectory, version) + " down");
}

// Compares the checksum of each file in the inventory with the recorded one. All modified files
// are gathered before refusing, so one message names them all. inventory_ must be set before the
// call, unless -allowModified skips the check.
Status Runner::RefuseModified(const VersionSet& recorded) {
  if (options_.allow_modified) return Status::Ok();
  std::vector<NamedFile> modified;
  const FileInventory& files = *inventory_;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto known = checksums_.find(files.version(i));
    // A version without a recorded checksum is unverified, not modified, and a version that is not
    // recorded as applied may still be edited freely.
    if (known == checksums_.end() || !recorded.contains(files.version(i))) {
      continue;
    }
    if (files.checksum(i) != known->second) {
      modified.push_back({files.version(i), std::string(files.path(i))});
    }
  }
  if (modified.empty()) return Status::Ok();
  // The inventory is in path order, but the message lists by version. Versions are compared as
  // strings, so "10" comes before "9".
  std::sort(modified.begin(), modified.end(),
            [](const NamedFile& a, const NamedFile& b) {
              return a.version < b.version;
            });
  return ModifiedFilesError(modified);
}

// Looks at the versions a limited down or redo would reverse, taken from the history and not from
// the files, so a version whose file is gone is still noticed. A plan with no limit, or one of
// zero or less, is not checked.
Status Runner::RefuseMissingNewest(const PassPlan& plan,
                                   const VersionSet& recorded, bool redo) {
  if (!plan.reverse_limit || *plan.reverse_limit <= 0) return Status::Ok();
  std::vector<std::string> newest(recorded.begin(), recorded.end());
  // The limit is known to be positive here, so the cast cannot wrap. With 2 versions recorded and
  // a limit of 5, n is 2, which keeps the partial sort within the vector.
  const size_t n =
      std::min(newest.size(), static_cast<size_t>(*plan.reverse_limit));
  // Moves only the n greatest versions to the front, greatest first; what follows is in no useful
  // order and is cut off by the resize.
  std::partial_sort(newest.begin(), newest.begin() + n, newest.end(),
                    std::greater<>());
  newest.resize(n);
  // A baseline among them says more than the missing files of the
  // versions it replaced.
  for (const std::string& version : newest) {
    QF_RETURN_IF_ERROR(
        RefuseReversingSquashed(files_.PathOf(version), version, recorded));
  }
  std::vector<std::string> missing;
  for (const std::string& version : newest) {
    if (!inventory_->HasVersion(version)) missing.push_back(version);
  }
  if (missing.empty()) return Status::Ok();
  const std::string action = redo ? "redo" : "down";
  return MissingNewestError(missing, n, *plan.reverse_limit, action);
}

// Finds pending files whose version is below the greatest recorded one. With 1 and 3 recorded and
// files 2, 3 and 4 planned, only 2 is refused: 3 is recorded and 4 is newer.
Status Runner::RefuseOutOfOrder(const PassPlan& plan,
                                const VersionSet& recorded) {
  // An empty history has no newest version, and max_element would return end(), which must not be
  // dereferenced.
  if (recorded.empty()) return Status::Ok();
  const std::string newest =
      *std::max_element(recorded.begin(), recorded.end());
  std::vector<NamedFile> older;
  for (const std::string& path : plan.files) {
    const std::string version = files_.VersionInPath(path);
    if (!recorded.contains(version) && version < newest) {
      older.push_back({version, path});
    }
  }
  if (older.empty()) return Status::Ok();
  return OutOfOrderError(older, newest);
}

}  // namespace quillfen
