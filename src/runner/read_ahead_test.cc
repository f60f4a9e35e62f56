#include "runner/read_ahead.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner/migration_file.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() { config_.MigrationOutputFormat = "json"; }

  // Files 1..count, more than are ever read ahead at once.
  std::vector<std::string> Files(int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
      const std::string id = std::to_string(i);
      dir_.Write(id + ".json", R"({"id": ")" + id + R"("})");
      paths.push_back(dir_.File(id + ".json"));
    }
    return paths;
  }

  TempDir dir_;
  Config config_;
};

TEST_F(ReadAheadTest, HandsOutEveryFileInOrder) {
  for (int count : {1, 2, 300}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> paths = Files(count);
    ReadAhead files(config_, paths);
    for (int i = 1; i <= count; ++i) {
      Result<Migration> m = files.Next();
      ASSERT_TRUE(m.ok()) << m.status().message();
      EXPECT_EQ(m->ID, std::to_string(i));
    }
  }
}

TEST_F(ReadAheadTest, StopsAtAFailedFileWithItsMessage) {
  std::vector<std::string> paths = Files(100);
  dir_.Write("50.json", "{\"id\": \"5x\"}");
  const Status want = LoadMigrationFile(config_, paths[49]).status();
  ASSERT_FALSE(want.ok());

  ReadAhead files(config_, paths);
  for (int i = 1; i < 50; ++i) ASSERT_TRUE(files.Next().ok()) << i;
  Result<Migration> failed = files.Next();
  EXPECT_EQ(failed.status().message(), want.message());
  EXPECT_FALSE(files.Next().ok());  // nothing handed out past it
}

// A run that stops early (a down count reached) leaves files unread; the
// reader is stopped, whether it is waiting for room or still reading.
TEST_F(ReadAheadTest, EndsEarlyWithoutWaitingForTheRest) {
  const std::vector<std::string> paths = Files(500);
  for (int taken : {0, 1, 100}) {
    ReadAhead files(config_, paths);
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(files.Next().ok());
  }
}

}  // namespace
}  // namespace quillfen
