#include "runner/migration_batch.h"

#include <algorithm>
#include <utility>

namespace quillfen {

LoadedMigration MigrationBatches::Next(std::size_t want) {
  if (done()) {
    return {"", Status::Runtime("no migration file is left to read")};
  }
  if (ready_.empty()) {
    const std::size_t count = std::min(
        {std::max<std::size_t>(want, 1), kBatch, paths_.size() - next_});
    for (std::size_t i = 0; i < count; ++i) {
      ready_.push_back(files_.Load(paths_[next_++]));
    }
  }
  LoadedMigration loaded{paths_[handed_out_++], std::move(ready_.front())};
  ready_.pop_front();
  return loaded;
}

}  // namespace quillfen
