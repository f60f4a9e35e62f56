#include "runner/migration_batch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/checksum.h"
#include "runner/planned_sections.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;

class MigrationBatchesTest : public ::testing::Test {
 protected:
  // Writes migration `id` (an empty document for "bad") and returns its path.
  std::string Add(const std::string& id) {
    const std::string name = id + ".json.qlfen";
    dir_.Write(name, id == "bad" ? "{" : "{\"id\": \"" + id + "\"}");
    files_.push_back(dir_.File(name));
    return files_.back();
  }

  TempDir dir_;
  const MigrationFiles migration_files_{Config{}, DocumentFormat::kJson};
  std::vector<std::string> files_;
};

// Each file's outcome, a failure too, comes at its turn and reads exactly
// as reading that file alone does.
TEST_F(MigrationBatchesTest, HandsOutEachFileInOrderAsReadingItAloneWould) {
  for (int i = 1; i <= static_cast<int>(MigrationBatches::kBatch) + 2; ++i) {
    Add(i == 3 ? "bad" : std::to_string(i));
  }
  Add("999");
  std::remove(files_.back().c_str());  // listed, then gone
  MigrationBatches batches(migration_files_, files_);
  for (const std::string& path : files_) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(batches.done());
    LoadedMigration loaded = batches.Next();
    EXPECT_EQ(loaded.path, path);
    Result<Migration>& got = loaded.migration;
    Result<Migration> alone = migration_files_.Load(path);
    ASSERT_EQ(got.ok(), alone.ok());
    if (got.ok()) {
      EXPECT_EQ(*got, *alone);
    } else {
      EXPECT_EQ(got.status().message(), alone.status().message());
    }
  }
  EXPECT_TRUE(batches.done());
  // Past the end there is nothing to hand out, and it says so.
  EXPECT_EQ(batches.Next().migration.status().kind(), ErrorKind::kRuntime);
}

// A file changed after its batch was read is seen as it was; `want` keeps
// files out of a batch, and so unread, until they are needed.
TEST_F(MigrationBatchesTest, ReadsABatchAheadUnlessToldFewerAreNeeded) {
  Add("1");
  const std::string second = Add("2");
  const std::string third = Add("3");
  MigrationBatches batches(migration_files_, files_);
  ASSERT_TRUE(batches.Next(1).migration.ok());
  std::remove(second.c_str());
  EXPECT_FALSE(batches.Next(1).migration.ok())
      << "the second file was read ahead";

  const std::vector<std::string> first_and_third = {files_[0], third};
  MigrationBatches ahead(migration_files_, first_and_third);
  ASSERT_TRUE(ahead.Next().migration.ok());
  std::remove(third.c_str());
  Result<Migration> read_before = ahead.Next().migration;
  ASSERT_TRUE(read_before.ok()) << read_before.status().message();
  EXPECT_EQ(read_before->ID, "3");
}

// Bytes read (and checked) before the pass are what it decodes, whatever
// the file holds by then, with their checksum; the others are read and
// hashed at their turn.
TEST_F(MigrationBatchesTest, DecodesTheBytesReadBeforeThePass) {
  const std::string first = Add("1");
  const std::string second = Add("2");
  ReadFiles read;
  read[first] = {"{\"id\": \"7\"}", "checked", nullptr};
  std::remove(first.c_str());
  MigrationBatches batches(migration_files_, files_, /*checksums=*/true, &read);
  LoadedMigration one = batches.Next();
  ASSERT_TRUE(one.migration.ok()) << one.migration.status().message();
  EXPECT_EQ(one.migration->ID, "7");
  EXPECT_EQ(one.checksum, "checked");
  EXPECT_TRUE(read.empty());  // handed over, not kept
  LoadedMigration two = batches.Next();
  ASSERT_TRUE(two.migration.ok());
  EXPECT_EQ(two.checksum, Sha256Hex(dir_.Read("2.json.qlfen")).value());
}

// A check before a one-transaction pass plans from the bytes read before
// it (the file is not read again) and hands what it decoded to the pass,
// which then neither reads nor decodes the file.
TEST_F(MigrationBatchesTest,
       TheSectionsPlannedFromKeptBytesAreWhatThePassRuns) {
  const std::string first = Add("1");
  const std::string second = Add("2");
  ReadFiles read;
  read[first] = {"{\"id\": \"7\"}", "checked", nullptr};
  std::remove(first.c_str());
  Result<std::vector<PlannedSection>> planned = SectionsToRun(
      migration_files_, Direction::kUp, false, {}, PassPlan{files_}, {}, &read);
  ASSERT_TRUE(planned.ok()) << planned.status().message();
  ASSERT_EQ(planned->size(), 2u);
  EXPECT_EQ((*planned)[0].migration.ID, "7");
  EXPECT_EQ((*planned)[1].migration.ID, "2");
  KeepDecoded(std::move(*planned), read);
  read.at(first).bytes = "{";  // were they decoded again, this would fail
  MigrationBatches batches(migration_files_, files_, /*checksums=*/true, &read);
  LoadedMigration one = batches.Next();
  ASSERT_TRUE(one.migration.ok()) << one.migration.status().message();
  EXPECT_EQ(one.migration->ID, "7");
  EXPECT_EQ(one.checksum, "checked");
  LoadedMigration two = batches.Next();
  ASSERT_TRUE(two.migration.ok()) << two.migration.status().message();
  EXPECT_EQ(two.migration->ID, "2");
}

// Flagged paths are passed over: not read (a missing file is no error),
// not handed out, their bytes read before the pass dropped.
TEST_F(MigrationBatchesTest, PassesOverTheFlaggedFiles) {
  const std::string first = Add("1");
  const std::string second = Add("2");
  Add("3");
  std::remove(first.c_str());
  std::remove(second.c_str());
  ReadFiles read;
  read[second] = {"{\"id\": \"2\"}", "checked", nullptr};
  const std::vector<bool> skip = {true, true, false};
  MigrationBatches batches(migration_files_, files_, false, &read, &skip);
  EXPECT_TRUE(read.empty());
  ASSERT_FALSE(batches.done());
  LoadedMigration third = batches.Next();
  EXPECT_EQ(third.path, files_[2]);
  ASSERT_TRUE(third.migration.ok()) << third.migration.status().message();
  EXPECT_EQ(third.migration->ID, "3");
  EXPECT_TRUE(batches.done());
}

}  // namespace
}  // namespace quillfen
