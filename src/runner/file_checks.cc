#include "runner/file_checks.h"

#include <algorithm>

#include "platform/checksum.h"
#include "runner/runner.h"

namespace quillfen {
namespace {

// How many bytes of checked files are kept for the passes to decode; past
// it, a pass reads a file again (the bound keeps the peak memory of large
// directories where it was).
constexpr size_t kReadAheadBytes = 2 << 20;

std::string FileLines(const std::vector<NamedFile>& files) {
  std::string lines;
  for (const NamedFile& f : files) {
    lines += "  " + f.version + "  " + f.path + "\n";
  }
  return lines;
}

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

Status Runner::ReadChecksums(MigInterface& db) {
  checksums_.clear();
  Result<std::map<std::string, SquashRecord>> squashes =
      ReadSquashRecords(config_.MigrationDirectory);
  if (!squashes.ok()) return squashes.status();
  squashes_ = std::move(squashes).value();
  if (shape_.dry_run) {
    if (history_missing_) return Status::Ok();
    Result<bool> exists = db.ChecksumTableExists();
    if (!exists.ok()) return exists.status();
    if (!*exists) {
      console_.PrintStatus(Label::kInfo,
                           "The checksum table " + db.writer().checksumTable() +
                               " does not exist yet: a real run creates it.");
      return Status::Ok();
    }
  } else {
    Result<bool> created = db.EnsureChecksumTable();
    if (!created.ok()) return created.status();
    if (*created) {
      console_.PrintStatus(
          Label::kInfo,
          "Created the checksum table " + db.writer().checksumTable() +
              " beside the history table: versions applied before it are "
              "unverified until \"quillfen repair\" records their files' "
              "checksums.");
    }
  }
  Result<std::map<std::string, std::string>> rows = db.RecordedChecksums();
  if (!rows.ok()) return rows.status();
  checksums_ = std::move(rows).value();
  CountBaselinesAsReplaced(squashes_, checksums_);
  return Status::Ok();
}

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

Status Runner::RefuseReversingSquashed(const std::string& path,
                                       const std::string& version,
                                       const VersionSet& recorded) {
  auto squash = squashes_.find(version);
  if (squash == squashes_.end()) return Status::Ok();
  std::size_t others = 0;
  for (const std::string& v : squash->second.versions) {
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

Status Runner::RefuseModified(const std::vector<std::string>& listed,
                              const VersionSet& recorded) {
  if (checks_.allow_modified) return Status::Ok();
  std::vector<NamedFile> modified;
  size_t kept = 0;
  for (const std::string& path : listed) {
    const std::string version = files_.VersionInPath(path);
    auto known = checksums_.find(version);
    if (known == checksums_.end() || !recorded.contains(version)) continue;
    Result<std::string> bytes = files_.Read(path);
    if (!bytes.ok()) return bytes.status();
    Result<std::string> checksum = Sha256Hex(*bytes);
    if (!checksum.ok()) return InvalidMigrationFile(path, checksum.status());
    if (*checksum != known->second) modified.push_back({version, path});
    // The pass then runs the very bytes that were checked.
    if (kept + bytes->size() <= kReadAheadBytes) {
      kept += bytes->size();
      read_[path] = ReadFile{std::move(bytes).value(), *checksum};
    }
  }
  if (modified.empty()) return Status::Ok();
  std::sort(modified.begin(), modified.end(),
            [](const NamedFile& a, const NamedFile& b) {
              return a.version < b.version;
            });
  return ModifiedFilesError(modified);
}

Status Runner::RefuseOutOfOrder(const PassPlan& plan,
                                const VersionSet& recorded) {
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
