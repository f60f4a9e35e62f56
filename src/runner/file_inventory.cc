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
    if (keep_ == nullptr || bytes.size() > bound_) return;
    if (which_ == FileInventory::Keep::kOldest) {
      if (full_ || kept_bytes_ + bytes.size() > bound_) {
        full_ = true;
        return;
      }
    }
    kept_bytes_ += bytes.size();
    (*keep_)[path] = ReadFile{std::move(bytes), std::move(checksum)};
    kept_.push_back(&path);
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
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  inventory.entries_.reserve(sorted.size());
  // Read oldest first, so that the first invalid file is the one reported.
  Keeper keeper(keep, keep_bytes, which);
  for (const std::string& path : sorted) {
    Result<std::string> bytes = files.Read(path);
    if (!bytes.ok()) return bytes.status();
    std::string checksum;
    Result<Migration> m = files.Decode(path, *bytes, &checksum);
    if (!m.ok()) return m.status();
    inventory.entries_.push_back({path, std::move(m->ID), checksum});
    keeper.Offer(path, std::move(bytes).value(), std::move(checksum));
  }
  std::vector<std::size_t>& order = inventory.by_version_;
  order.resize(inventory.entries_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::vector<InventoryEntry>& entries = inventory.entries_;
  // Stable: the files of one version stay in path order.
  std::stable_sort(order.begin(), order.end(),
                   [&entries](std::size_t a, std::size_t b) {
                     return entries[a].version < entries[b].version;
                   });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string& version = entries[order[i]].version;
    if (version != entries[order[i - 1]].version) continue;
    std::vector<std::string> same = {entries[order[i - 1]].path};
    for (; i < order.size() && entries[order[i]].version == version; ++i) {
      same.push_back(entries[order[i]].path);
    }
    return SameVersionError(version, same);
  }
  return inventory;
}

const InventoryEntry* FileInventory::Find(const std::string& path) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), path,
      [](const InventoryEntry& e, const std::string& p) { return e.path < p; });
  return it != entries_.end() && it->path == path ? &*it : nullptr;
}

bool FileInventory::HasVersion(const std::string& version) const {
  auto it = std::lower_bound(by_version_.begin(), by_version_.end(), version,
                             [this](std::size_t i, const std::string& v) {
                               return entries_[i].version < v;
                             });
  return it != by_version_.end() && entries_[*it].version == version;
}

}  // namespace quillfen
