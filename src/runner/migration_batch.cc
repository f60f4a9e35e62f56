#include "runner/migration_batch.h"

#include <algorithm>
#include <utility>

#include "runner/migration_file.h"

namespace quillfen {

Result<Migration> MigrationBatches::Next(std::size_t want) {
  if (ready_.empty() && next_ >= files_.size()) {
    return Status::Runtime("no migration file is left to read");
  }
  if (ready_.empty()) {
    const std::size_t count =
        std::min({std::max<std::size_t>(want, 1), kBatch,
                  files_.size() - next_});
    for (std::size_t i = 0; i < count; ++i) {
      ready_.push_back(LoadMigrationFile(config_, files_[next_++]));
    }
  }
  Result<Migration> m = std::move(ready_.front());
  ready_.pop_front();
  return m;
}

}  // namespace quillfen
