// The migrations of a pass, read from their files a batch at a time.
//
// Reading one file between two migrations' statements costs more than the
// read itself: the file system's and the decoder's working set and the
// database's then keep pushing each other out of the processor's caches.
// Reading the next few files in one go and then running their migrations
// keeps each in cache for longer. Each file's outcome, an error too, is
// handed out in the pass's order exactly as reading it at its turn would
// give it; a file is read at most a batch ahead of its turn.
#ifndef QUILLFEN_RUNNER_MIGRATION_BATCH_H_
#define QUILLFEN_RUNNER_MIGRATION_BATCH_H_

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "common/status.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

class MigrationBatches {
 public:
  static constexpr std::size_t kBatch = 64;

  MigrationBatches(const Config& config, const std::vector<std::string>& files)
      : config_(config), files_(files) {}

  // The next file's migration, or why it could not be read; called at most
  // once per file. When a batch is read, `want` bounds it: a caller that
  // may stop early passes how many more files it needs at least, so no file
  // is read that reading one at a time would not have read. Asked for more
  // files than there are, it fails (kRuntime) instead.
  Result<Migration> Next(std::size_t want = kBatch);

 private:
  const Config& config_;
  const std::vector<std::string>& files_;
  std::size_t next_ = 0;  // first file not read yet
  std::deque<Result<Migration>> ready_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_BATCH_H_
