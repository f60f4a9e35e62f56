#include "runner/read_ahead.h"

#include <system_error>
#include <utility>

#include "runner/migration_file.h"

namespace quillfen {
namespace {

// How many loaded files may wait; the reader is woken again only once half
// of them were taken, not for each one.
constexpr std::size_t kAhead = 64;
constexpr std::size_t kRefill = kAhead / 2;

}  // namespace

ReadAhead::ReadAhead(const Config& config,
                     const std::vector<std::string>& paths)
    : config_(config), paths_(paths) {
  if (paths_.size() < 2) return;  // nothing to overlap
  reading_ = true;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    reading_ = false;
  }
}

ReadAhead::~ReadAhead() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  room_cv_.notify_one();
  worker_.join();
}

void ReadAhead::Work() {
  for (const std::string& path : paths_) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      room_cv_.wait(lock, [this] { return stop_ || loaded_.size() < kAhead; });
      if (stop_) break;
    }
    Result<Migration> m = LoadMigrationFile(config_, path);
    const bool failed = !m.ok();
    {
      std::lock_guard<std::mutex> lock(mu_);
      loaded_.push_back(std::move(m));
    }
    loaded_cv_.notify_one();
    if (failed) break;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    reading_ = false;
  }
  loaded_cv_.notify_one();
}

Result<Migration> ReadAhead::Next() {
  const std::size_t index = taken_++;
  if (!worker_.joinable()) return LoadMigrationFile(config_, paths_.at(index));
  std::unique_lock<std::mutex> lock(mu_);
  loaded_cv_.wait(lock, [this] { return !loaded_.empty() || !reading_; });
  if (loaded_.empty()) {
    // Only past a failed file, which the caller stops at.
    return Status::Runtime("no migration file left to read");
  }
  Result<Migration> m = std::move(loaded_.front());
  loaded_.pop_front();
  const bool wake = loaded_.size() == kRefill;
  lock.unlock();
  if (wake) room_cv_.notify_one();
  return m;
}

}  // namespace quillfen
