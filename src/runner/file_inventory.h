// Every migration file of the directory, read and checked before a run
// changes anything: each one valid, no version held by two files. What the
// runner then knows of each file (its version and checksum) spares reading
// again the files a pass only passes over.
#ifndef QUILLFEN_RUNNER_FILE_INVENTORY_H_
#define QUILLFEN_RUNNER_FILE_INVENTORY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "document/migration_file.h"
#include "runner/migration_batch.h"

namespace quillfen {

// What the inventory knows of one file, as text.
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

  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  // The files are numbered 0 to size() - 1, ascending by path.
  std::size_t size() const { return files_.size(); }
  std::string_view path(std::size_t i) const;
  const std::string& version(std::size_t i) const { return files_[i].version; }
  std::string_view checksum(std::size_t i) const {
    return {files_[i].checksum.data(), files_[i].checksum.size()};
  }
  InventoryEntry entry(std::size_t i) const {
    return {std::string(path(i)), version(i), std::string(checksum(i))};
  }
  // The number of the file at `path`, or kNotFound when it was not read.
  std::size_t Find(std::string_view path) const;
  // True when a file read holds `version`.
  bool HasVersion(const std::string& version) const;

 private:
  // Kept small: a run over many thousand files holds one per file.
  struct File {
    std::uint32_t path_at;  // in paths_
    std::uint32_t path_size;
    std::string version;
    std::array<char, 64> checksum;  // the hexadecimal digits
  };
  std::string paths_;                    // every path, one after another
  std::vector<File> files_;              // ascending by path
  std::vector<std::size_t> by_version_;  // files_ ascending by version
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_FILE_INVENTORY_H_
