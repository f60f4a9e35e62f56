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
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/status.h"
#include "document/migration.h"
#include "document/migration_file.h"

namespace quillfen {

// One file of the pass and what reading it gave.
struct LoadedMigration {
  std::string path;
  Result<Migration> migration;
  std::string checksum;  // of the bytes decoded, when asked for
};

// Files read before the pass (by the check of applied files), by path:
// their bytes and checksum, handed to the pass so that it decodes what was
// checked instead of reading the file again. `decoded` is the migration of
// `bytes` when a check before the pass decoded it already; the pass takes
// it instead of decoding the bytes a second time (held apart: most files
// never have one, and a Migration is large).
struct ReadFile {
  std::string bytes;
  std::string checksum;
  std::unique_ptr<Migration> decoded;
};
using ReadFiles = std::unordered_map<std::string, ReadFile>;

class MigrationBatches {
 public:
  static constexpr std::size_t kBatch = 64;

  // References must outlive the batches. With `checksums`, each file's
  // checksum (MigrationFiles::Checksum) is taken from the bytes it is
  // decoded from. A file found in `read` is decoded from the bytes there,
  // which are then dropped. With `skip` (one flag per path), the paths
  // flagged are passed over: never read nor handed out, and their bytes in
  // `read` dropped at once.
  MigrationBatches(const MigrationFiles& files,
                   const std::vector<std::string>& paths,
                   bool checksums = false, ReadFiles* read = nullptr,
                   const std::vector<bool>* skip = nullptr);

  // True once every file not passed over has been handed out.
  bool done() const { return handed_out_ == total_; }

  // The next file and its migration, or why it could not be read
  // (MigrationFiles::Load). When a batch is read, `want` bounds it: a
  // caller that may stop early passes how many more files it needs at
  // least, so no file is read that reading one at a time would not have
  // read. Precondition: !done().
  LoadedMigration Next(std::size_t want = kBatch);

 private:
  const MigrationFiles& files_;
  const std::vector<std::string>& paths_;
  const bool checksums_;
  ReadFiles* const read_;
  const std::vector<bool>* const skip_;
  std::size_t total_ = 0;       // files to hand out
  std::size_t next_ = 0;        // first path not looked at yet
  std::size_t handed_out_ = 0;  // files handed out so far
  std::deque<LoadedMigration> ready_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_BATCH_H_
