// Loading a pass's migration files ahead of the run: a thread of its own
// reads and decodes the next few files in order while the database works on
// the current one, so the files' cost hides behind the database's.
#ifndef QUILLFEN_RUNNER_READ_AHEAD_H_
#define QUILLFEN_RUNNER_READ_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/status.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

class ReadAhead {
 public:
  // `config` and `paths` must outlive the object. Reading starts at once;
  // where no thread can be started, Next() reads each file itself.
  ReadAhead(const Config& config, const std::vector<std::string>& paths);
  // Stops the reading (a file being read is finished) and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // LoadMigrationFile of the next path, in order; at most once per path.
  // What the files after a failed one hold is never read.
  Result<Migration> Next();

 private:
  void Work();

  const Config& config_;
  const std::vector<std::string>& paths_;
  std::size_t taken_ = 0;  // paths handed out by Next()

  std::mutex mu_;
  std::condition_variable loaded_cv_;  // loaded_ gained one or reading ended
  std::condition_variable room_cv_;    // loaded_ has room again, or stop_
  std::deque<Result<Migration>> loaded_;
  bool reading_ = false;  // the thread still has files to read
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_READ_AHEAD_H_
