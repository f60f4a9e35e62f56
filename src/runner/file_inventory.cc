/*
 * Reads and decodes the migration files in path order, refuses versions held twice, and answers
 * lookups by path or version. Read fills files_ in ascending path order, then sorts the index
 * by_version_ beside it; Find and HasVersion are binary searches that depend on those two orders.
 * While reading, a Keeper saves some of the bytes in the caller's map within a limit.
 */
#include "runner/file_inventory.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace quillfen {
namespace {

// "./a.json.qlfen and ./b.json.qlfen", "./a, ./b and ./c".
std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += i + 1 == paths.size() ? " and " : ", ";
    text += paths[i];
  }
  return text;
}

Status SameVersionError(const std::string& version,
                        const std::vector<std::string>& paths) {
  return Status(ErrorKind::kFile,
                "Migration files " + Joined(paths) + " have the same id " +
                    version +
                    ": a version names one migration. Nothing was run; give "
                    "each migration a version of its own (a copied file "
                    "keeps the id of the file it was copied from).");
}

// Puts the bytes of the files offered, oldest first, into *keep up to a
// bound: the first ones that fit, or the last ones, older ones dropped to
// make room for newer.
class Keeper {
 public:
  Keeper(ReadFiles* keep, std::size_t bound, FileInventory::Keep which)
      : keep_(keep), bound_(bound), which_(which) {}

  // `path` must outlive the Keeper.
  void Offer(const std::string& path, std::string bytes, std::string checksum) {
    // A file larger than the whole bound is passed over. Under kNewest it would otherwise push out
    // every kept file and then itself.
    if (keep_ == nullptr || bytes.size() > bound_) return;
    if (which_ == FileInventory::Keep::kOldest) {
      // Once one file does not fit, later ones are refused even if they are small enough. With a
      // bound of 10 and sizes 4, 5, 3 and 1, the first two are kept, 3 would make 12, and 1 is no
      // longer considered.
      if (full_ || kept_bytes_ + bytes.size() > bound_) {
        full_ = true;
        return;
      }
    }
    kept_bytes_ += bytes.size();
    (*keep_)[path] = ReadFile{std::move(bytes), std::move(checksum), nullptr};
    kept_.push_back(&path);
    // Only kNewest can get here above the bound. With a bound of 10 and sizes 4, 5 and 3, the sum
    // reaches 12, so the 4 is dropped and 8 remain.
    while (kept_bytes_ > bound_) {
      auto oldest = keep_->find(*kept_.front());
      kept_bytes_ -= oldest->second.bytes.size();
      keep_->erase(oldest);
      kept_.pop_front();
    }
  }

 private:
  ReadFiles* const keep_;
  const std::size_t bound_;
  const FileInventory::Keep which_;
  // Paths in the order they were offered, so the front is the next to drop.
  std::deque<const std::string*> kept_;
  std::size_t kept_bytes_ = 0;
  bool full_ = false;
};

}  // namespace

Result<FileInventory> FileInventory::Read(const MigrationFiles& files,
                                          const std::vector<std::string>& paths,
                                          ReadFiles* keep,
                                          std::size_t keep_bytes, Keep which) {
  FileInventory inventory;
  // Sorted as a copy with repeats removed; a path given twice would otherwise look like two files
  // sharing a version.
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::size_t path_bytes = 0;
  for (const std::string& path : sorted) path_bytes += path.size();
  inventory.paths_.reserve(path_bytes);
  inventory.files_.reserve(sorted.size());
  // Read oldest first, so that the first invalid file is the one reported.
  Keeper keeper(keep, keep_bytes, which);
  for (const std::string& path : sorted) {
    QF_ASSIGN_OR_RETURN(std::string && bytes, files.Read(path));
    std::string checksum;
    // Bound where the result holds it: a Migration is large to move.
    QF_ASSIGN_OR_RETURN(Migration && m, files.Decode(path, bytes, &checksum));
    File& file = inventory.files_.emplace_back();
    // The offset is taken before the path is appended. Paths "./a" and "./bc" get offsets 0 and 3
    // and sizes 3 and 4.
    file.path_at = static_cast<std::uint32_t>(inventory.paths_.size());
    file.path_size = static_cast<std::uint32_t>(path.size());
    inventory.paths_ += path;
    file.version = std::move(m.ID);
    // The array has no length of its own, so a shorter checksum is filled up with '0' and a longer
    // one is cut at 64 characters. This copy must precede the move into Offer.
    file.checksum.fill('0');
    std::copy_n(checksum.begin(),
                std::min(checksum.size(), file.checksum.size()),
                file.checksum.begin());
    keeper.Offer(path, std::move(bytes), std::move(checksum));
  }
  std::vector<std::size_t>& order = inventory.by_version_;
  order.resize(inventory.files_.size());
  // Sorts file numbers instead of the files, because Find needs files_ to stay in path order.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::vector<File>& all = inventory.files_;
  // Stable: the files of one version stay in path order.
  std::stable_sort(order.begin(), order.end(),
                   [&all](std::size_t a, std::size_t b) {
                     return all[a].version < all[b].version;
                   });
  // Equal versions are neighbours in this order. For versions 1, 2, 2, 2, 3 the match comes at i =
  // 2; the list starts with the file before it, and the inner loop adds i = 2 and 3.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string& version = all[order[i]].version;
    if (version != all[order[i - 1]].version) continue;
    std::vector<std::string> same = {std::string(inventory.path(order[i - 1]))};
    for (; i < order.size() && all[order[i]].version == version; ++i) {
      same.emplace_back(inventory.path(order[i]));
    }
    return SameVersionError(version, same);
  }
  return inventory;
}

// The view points into paths_ and must not outlive the inventory.
std::string_view FileInventory::path(std::size_t i) const {
  return std::string_view(paths_).substr(files_[i].path_at,
                                         files_[i].path_size);
}

// Finds the first path not less than `path`, then tests for equality. Among a, c and e, looking
// for "d" ends at low = 2, where "e" differs, so the result is kNotFound. The size test comes
// first because low can end one past the last file.
std::size_t FileInventory::Find(std::string_view path) const {
  std::size_t low = 0, high = files_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (this->path(mid) < path) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < files_.size() && this->path(low) == path ? low : kNotFound;
}

bool FileInventory::HasVersion(const std::string& version) const {
  auto it = std::lower_bound(by_version_.begin(), by_version_.end(), version,
                             [this](std::size_t i, const std::string& v) {
                               return files_[i].version < v;
                             });
  return it != by_version_.end() && files_[*it].version == version;
}

}  // namespace quillfen
