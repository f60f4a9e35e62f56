/*
 * Counts the unflagged paths up front, then serves them from a queue. Next refills that queue only
 * once it is empty, preferring a migration already decoded, then bytes already read, then the file
 * itself, and pops one entry per call.
 */
#include "runner/migration_batch.h"

#include <algorithm>
#include <utility>

namespace quillfen {

MigrationBatches::MigrationBatches(const MigrationFiles& files,
                                   const std::vector<std::string>& paths,
                                   bool checksums, ReadFiles* read,
                                   const std::vector<bool>* skip)
    : files_(files),
      paths_(paths),
      checksums_(checksums),
      read_(read),
      skip_(skip) {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (skip_ == nullptr || !(*skip_)[i]) {
      ++total_;
    } else if (read_ != nullptr) {
      read_->erase(paths_[i]);
    }
  }
}

LoadedMigration MigrationBatches::Next(std::size_t want) {
  if (done()) {
    return {"", Status::Runtime("no migration file is left to read"), ""};
  }
  if (ready_.empty()) {
    // With the queue empty, total_ - handed_out_ is exactly what is still unread: 130 files at the
    // default `want` come as 64, 64 and 2. A `want` of 0 still reads one, since front() below
    // needs an entry.
    const std::size_t count = std::min(
        {std::max<std::size_t>(want, 1), kBatch, total_ - handed_out_});
    // `count` never exceeds the unflagged paths left, so the skip loop below stops before the end
    // of paths_.
    for (std::size_t i = 0; i < count; ++i) {
      while (skip_ != nullptr && (*skip_)[next_]) ++next_;
      const std::string& path = paths_[next_++];
      if (read_ != nullptr) {
        if (auto found = read_->find(path); found != read_->end()) {
          Result<Migration> m =
              found->second.decoded != nullptr
                  ? Result<Migration>(std::move(*found->second.decoded))
                  : files_.Decode(path, found->second.bytes);
          // The kept checksum is passed on even when checksums_ is false.
          ready_.push_back(
              {path, std::move(m), std::move(found->second.checksum)});
          read_->erase(found);
          continue;
        }
      }
      std::string checksum;
      Result<Migration> m = files_.Load(path, checksums_ ? &checksum : nullptr);
      ready_.push_back({path, std::move(m), std::move(checksum)});
    }
  }
  ++handed_out_;
  LoadedMigration loaded = std::move(ready_.front());
  ready_.pop_front();
  return loaded;
}

}  // namespace quillfen
