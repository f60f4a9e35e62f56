/*
 * Tests the inventory on real files in a temporary directory: lookup by path and version, the
 * choice of the error reported, and which bytes are kept. Add writes a valid file and also notes
 * its path, and Read hands the noted paths over in the order they were added, so a test controls
 * both the files and their order.
 */
#include "runner/file_inventory.h"

#include <string>
#include <vector>

#include "document/codec.h"
#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;

class FileInventoryTest : public ::testing::Test {
 protected:
  // The slash is needed because file names are appended directly to the directory setting.
  FileInventoryTest() { config_.MigrationDirectory = dir_.path() + "/"; }
  // Writes <name>.json.qlfen holding migration `id`; returns its path.
  std::string Add(const std::string& name, const std::string& id) {
    Migration m;
    m.ID = id;
    dir_.Write(name + ".json.qlfen", EncodeJson(m));
    paths_.push_back(config_.MigrationDirectory + name + ".json.qlfen");
    return paths_.back();
  }
  Result<FileInventory> Read(
      ReadFiles* keep = nullptr, std::size_t bound = 0,
      FileInventory::Keep which = FileInventory::Keep::kOldest) {
    return FileInventory::Read(MigrationFiles(config_, DocumentFormat::kJson),
                               paths_, keep, bound, which);
  }

  TempDir dir_;
  Config config_;
  std::vector<std::string> paths_;
};

// The files are added in the order b, a, so finding a at 0 and b at 1 shows that Read sorts the
// paths.
TEST_F(FileInventoryTest, KnowsEachFileByPathAndVersion) {
  const std::string b = Add("b", "2");
  const std::string a = Add("a", "10");
  Result<FileInventory> inventory = Read();
  ASSERT_TRUE(inventory.ok()) << inventory.status().message();
  ASSERT_EQ(inventory->size(), 2u);
  EXPECT_EQ(inventory->path(0), a);  // by path
  const std::size_t i = inventory->Find(b);
  ASSERT_EQ(i, 1u);
  EXPECT_EQ(inventory->version(i), "2");
  EXPECT_EQ(inventory->checksum(i),
            *MigrationFiles::Checksum(dir_.Read("b.json.qlfen")));
  // This path sorts after both files and the empty one before both, so the search is tried past
  // each end.
  EXPECT_EQ(inventory->Find(b + "x"), FileInventory::kNotFound);
  EXPECT_EQ(inventory->Find(""), FileInventory::kNotFound);
  EXPECT_TRUE(inventory->HasVersion("10"));
  // "1" is only the beginning of the recorded "10"; the search stops at "10" and the test for
  // equality must reject it.
  EXPECT_FALSE(inventory->HasVersion("1"));
}

TEST_F(FileInventoryTest, FailsOnTheFirstInvalidFileOrOneIdTwice) {
  Add("a", "1");
  // This file is complete JSON with a field that does not belong there, while b is cut short. c is
  // listed before b, yet the error must name b, the smaller path.
  dir_.Write("c.json.qlfen", "{\"id\": \"3\", \"extra\": 1}");
  dir_.Write("b.json.qlfen", "{");
  paths_.push_back(config_.MigrationDirectory + "c.json.qlfen");
  paths_.push_back(config_.MigrationDirectory + "b.json.qlfen");
  Result<FileInventory> invalid = Read();
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.status().message().rfind("Invalid migration file " +
                                                 config_.MigrationDirectory +
                                                 "b.json.qlfen: ",
                                             0),
            0u)
      << invalid.status().message();

  // Keeps only the path of a. The invalid files stay on disk but are no longer read.
  paths_.resize(1);
  Add("d", "4");
  // Versions a, e and f share id 1 while d has its own, so the message must name three files and
  // leave d out.
  Add("e", "1");
  Add("f", "1");
  Result<FileInventory> twice = Read();
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.status().kind(), ErrorKind::kFile);
  const std::string& dir = config_.MigrationDirectory;
  EXPECT_EQ(twice.status().message().rfind("Migration files " + dir +
                                               "a.json.qlfen, " + dir +
                                               "e.json.qlfen and " + dir +
                                               "f.json.qlfen have the same "
                                               "id 1: ",
                                           0),
            0u)
      << twice.status().message();
}

// Bytes are kept up to the bound: the oldest files' or the newest's.
TEST_F(FileInventoryTest, KeepsTheBytesOfTheOldestOrTheNewest) {
  for (const char* id : {"1", "2", "3", "4"}) Add(id, id);
  const std::size_t size = dir_.Read("1.json.qlfen").size();
  for (auto which :
       {FileInventory::Keep::kOldest, FileInventory::Keep::kNewest}) {
    ReadFiles kept;
    // The ids are one character each, so the four files have equal sizes. The bound holds two
    // files with one byte to spare, and a third does not fit.
    ASSERT_TRUE(Read(&kept, 2 * size + 1, which).ok());
    const bool oldest = which == FileInventory::Keep::kOldest;
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.contains(paths_[0]), oldest);
    EXPECT_EQ(kept.contains(paths_[3]), !oldest);
    for (const auto& [path, file] : kept) {
      // The map's keys are full paths, while the temporary directory reads by name, so the
      // directory part is cut off.
      EXPECT_EQ(file.checksum, *MigrationFiles::Checksum(dir_.Read(path.substr(
                                   config_.MigrationDirectory.size()))));
    }
  }
}

}  // namespace
}  // namespace quillfen
