/*
 * Exercises directory listing and the resolving of named versions against real files in a
 * temporary directory. Each test creates its files through the fixture, adjusts the fixture's
 * configuration where needed, and compares whole path lists, so a missing, extra or misplaced
 * entry fails it. Error tests also check the kind and the text of the status.
 */
#include "runner/discovery.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;
using Paths = std::vector<std::string>;

// Starts each test with its own directory and an otherwise default configuration for names ending
// in ".json.qlfen". Tests may change config_ between calls, since the functions under test receive
// it anew each time.
class DiscoveryTest : public ::testing::Test {
 protected:
  DiscoveryTest() {
    // The slash is needed because paths are formed by plain concatenation of directory and name.
    config_.MigrationDirectory = dir_.path() + "/";
    config_.MigrationOutputFormat = "json";
    config_.MigrationFileExtension = "qlfen";
  }
  void Touch(const std::string& name) { dir_.Write(name, "{}"); }
  std::string P(const std::string& name) const {
    return config_.MigrationDirectory + name;
  }

  // The listing, which must succeed.
  Paths List(const std::string& updown) {
    Result<Paths> paths = migrationFiles(config_, updown);
    // EXPECT is used because ASSERT returns without a value and so works only in functions
    // returning void. After a failure the empty list lets the test carry on.
    EXPECT_TRUE(paths.ok()) << paths.status().message();
    return paths.ok() ? *paths : Paths{};
  }

  TempDir dir_;
  Config config_;
};

TEST_F(DiscoveryTest, ListsOnlyFilesOfTheConfiguredFormatPrefixAndSuffix) {
  Touch("20150217103000.json.qlfen");
  Touch("20150218103000.xml.qlfen");
  Touch("20150219103000.json.other");
  // Differs from the configured format only in case, which is enough to leave it out.
  Touch("20150220103000.JSON.qlfen");
  Touch("notes.txt");
  Touch("sub.json.qlfen/inside.json.qlfen");  // a directory with the suffix

  EXPECT_EQ(List("up"),
            Paths{P("20150217103000.json.qlfen")});

  config_.MigrationOutputFormat = "xml";
  EXPECT_EQ(List("up"),
            Paths{P("20150218103000.xml.qlfen")});
}

TEST_F(DiscoveryTest, PrefixMustStartTheName) {
  Touch("app_1.json.qlfen");
  Touch("2.json.qlfen");
  Touch("x_app_3.json.qlfen");
  // The default prefix is expected to let all three names through; '2' sorts before 'a', and 'a'
  // before 'x'.
  EXPECT_EQ(List("up"),
            (Paths{P("2.json.qlfen"), P("app_1.json.qlfen"),
                   P("x_app_3.json.qlfen")}));
  config_.MigrationFilePrefix = "app_";
  EXPECT_EQ(List("up"), Paths{P("app_1.json.qlfen")});
}

TEST_F(DiscoveryTest, SortsByBytesAscendingForUpDescendingForDown) {
  // Names of different lengths show that the order is not numeric: "10" comes first and "9" last,
  // because '1' < '2' < '9' decides at the first byte.
  for (const char* n : {"20150218103000", "9", "10", "20150217103000"}) {
    Touch(std::string(n) + ".json.qlfen");
  }
  const Paths up = {P("10.json.qlfen"), P("20150217103000.json.qlfen"),
                    P("20150218103000.json.qlfen"), P("9.json.qlfen")};
  EXPECT_EQ(List("up"), up);
  EXPECT_EQ(List("down"), Paths(up.rbegin(), up.rend()));
}

// An unreadable directory is an error, never an empty one: "status
// --exit-code" would otherwise pass a gate while nothing was checked.
TEST_F(DiscoveryTest, UnreadableDirectoryIsAnError) {
  Touch("plain");
  // Covers two ways a listing can fail: a path that does not exist, and one that names a regular
  // file.
  for (const std::string& dir :
       {dir_.path() + "/missing/", dir_.path() + "/plain"}) {
    SCOPED_TRACE(dir);
    config_.MigrationDirectory = dir;
    Result<Paths> paths = migrationFiles(config_, "up");
    ASSERT_FALSE(paths.ok());
    EXPECT_EQ(paths.status().kind(), ErrorKind::kRuntime);
    EXPECT_EQ(paths.status().message().rfind(
                  "Cannot read the migration directory: list " + dir + ": ", 0),
              0u)
        << paths.status().message();
  }
}

TEST_F(DiscoveryTest, NamedVersionsResolveToPaths) {
  config_.MigrationFilePrefix = "app_";
  Touch("app_20150217103000.json.qlfen");
  Touch("app_20150218103000.json.qlfen");
  const std::string v17 = P("app_20150217103000.json.qlfen");
  const std::string v18 = P("app_20150218103000.json.qlfen");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Paths want;
  };
  // The expected lists show that word order is not kept and that a repeated word gives a repeated
  // path.
  const Case cases[] = {
      {"bare version", {"20150217103000"}, {v17}},
      {"with prefix", {"app_20150217103000"}, {v17}},
      {"whole name", {"app_20150217103000.json.qlfen"}, {v17}},
      {"name without prefix", {"20150217103000.json.qlfen"}, {v17}},
      {"trailing comma", {"20150218103000,", "20150217103000"}, {v17, v18}},
      {"blanks inside", {" 2015021 7103000 "}, {v17}},
      {"typed descending", {"20150218103000", "20150217103000"}, {v17, v18}},
      {"same twice", {"20150217103000", "20150217103000"}, {v17, v17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Paths> got = checkMigrationFilesExists(config_, c.words);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(DiscoveryTest, OneMissingVersionFailsTheWholeList) {
  Touch("1.json.qlfen");
  Touch("3.json.qlfen");
  // Versions 1 and 3 exist, so the error must name 2, the first word without a file, and no
  // partial list is returned.
  Result<Paths> got = checkMigrationFilesExists(config_, {"1", "2", "3"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.status().kind(), ErrorKind::kRuntime);
  EXPECT_EQ(got.status().message(),
            "coudn't able to read file: " + P("2.json.qlfen"));
}

TEST_F(DiscoveryTest, CommasJoiningVersionsMakeOneName) {
  Touch("1.json.qlfen");
  Touch("2.json.qlfen");
  // Both files exist, yet removing the comma turns the word into "12", for which there is no file.
  EXPECT_FALSE(checkMigrationFilesExists(config_, {"1,2"}).ok());
}

}  // namespace
}  // namespace quillfen
