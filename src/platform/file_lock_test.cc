#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quillfen {
namespace {

// flock belongs to the open file, so two holders in one process exclude
// each other as two processes do.
TEST(FileLockTest, OneHolderAtATime) {
  testing::TempDir dir;
  const std::string path = dir.File("db-quillfen-lock");
  FileLock first, second;
  EXPECT_EQ(first.TryLock(path).value(), true);
  EXPECT_EQ(first.TryLock(path).value(), true);  // already held
  EXPECT_EQ(second.TryLock(path).value(), false);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_EQ(second.TryLock(path).value(), true);
  {
    FileLock scoped;
    EXPECT_EQ(scoped.TryLock(path).value(), false);
  }
  second.Release();
  FileLock third;
  EXPECT_EQ(third.TryLock(path).value(), true);
}

TEST(FileLockTest, UnusablePathIsAnError) {
  testing::TempDir dir;
  FileLock lock;
  Result<bool> r = lock.TryLock(dir.File("missing/db-quillfen-lock"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(), "lock file " +
                                      dir.File("missing/db-quillfen-lock") +
                                      ": no such file or directory");
}

}  // namespace
}  // namespace quillfen
