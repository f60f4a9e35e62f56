// Every migration file of the directory, read and checked before a run
// changes anything: each one valid, no version held by two files. What the
// runner then knows of each file (its version and checksum) spares reading
// again the files a pass only passes over.
#ifndef QUILLFEN_RUNNER_FILE_INVENTORY_H_
#define QUILLFEN_RUNNER_FILE_INVENTORY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/status.h"
#include "document/migration_file.h"
#include "runner/migration_batch.h"

namespace quillfen {

struct InventoryEntry {
  std::string path;
  std::string version;   // the document's ID
  std::string checksum;  // MigrationFiles::Checksum of its bytes
};

class FileInventory {
 public:
  // Reads and decodes each of `paths` (MigrationFiles::Load). Fails with
  // the error of the first file, in ascending path order, that does not
  // load, else (kFile) when files share a version, naming the smallest such
  // version and each of its files:
  //   "Migration files ./a.json.qlfen and ./b.json.qlfen have the same id
  //   20150217103000: ..."
  // With `keep`, the bytes and checksums of the oldest (smallest paths) or
  // the newest files, up to `keep_bytes` of bytes in all, are put in *keep
  // for the passes to decode instead of reading them again.
  enum class Keep { kOldest, kNewest };
  static Result<FileInventory> Read(const MigrationFiles& files,
                                    const std::vector<std::string>& paths,
                                    ReadFiles* keep = nullptr,
                                    std::size_t keep_bytes = 0,
                                    Keep which = Keep::kOldest);

  // All files, ascending by path.
  const std::vector<InventoryEntry>& entries() const { return entries_; }
  // The entry of `path`, or nullptr when it was not among the paths read.
  const InventoryEntry* Find(const std::string& path) const;
  // True when a file read holds `version`.
  bool HasVersion(const std::string& version) const;

 private:
  std::vector<InventoryEntry> entries_;  // ascending by path
  std::vector<std::size_t> by_version_;  // entries_ ascending by version
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_FILE_INVENTORY_H_
