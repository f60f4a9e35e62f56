/*
 * Runs the naming, listing, resolving and loading of migration files against real files in a
 * temporary directory. One fixture points the settings at that directory, for tests in which the
 * name of a file matters; the other loads files by path with default settings, for tests of their
 * content. Both build a new MigrationFiles for each use, so a test can change the format between
 * two calls, and the first fixture's configuration as well. Table-driven cases use SCOPED_TRACE so
 * that a failure names its case.
 */
#include "document/migration_file.h"

#include <string>
#include <vector>

#include "document/codec.h"
#include "gtest/gtest.h"
#include "platform/checksum.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;
using Paths = std::vector<std::string>;

// Files() reads config_ and format_ anew on each call; a MigrationFiles kept across a change of
// either would go on using the old settings.
class DiscoveryTest : public ::testing::Test {
 protected:
  DiscoveryTest() {
    // The slash is needed because names are appended to the directory directly.
    config_.MigrationDirectory = dir_.path() + "/";
    config_.MigrationFileExtension = "qlfen";
  }
  MigrationFiles Files() const { return MigrationFiles(config_, format_); }
  // Listing and resolving look only at names, so the content need not be a valid migration: "{}"
  // has no id, and loading it would fail.
  void Touch(const std::string& name) { dir_.Write(name, "{}"); }
  std::string P(const std::string& name) const {
    return config_.MigrationDirectory + name;
  }

  // The listing, which must succeed.
  Paths List(Direction direction) {
    Result<Paths> paths = Files().migrationFiles(direction);
    // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. After a
    // failure the empty list lets the test go on.
    EXPECT_TRUE(paths.ok()) << paths.status().message();
    return paths.ok() ? *paths : Paths{};
  }

  TempDir dir_;
  Config config_;
  DocumentFormat format_ = DocumentFormat::kJson;
};

TEST_F(DiscoveryTest, ListsOnlyFilesOfTheConfiguredFormatPrefixAndSuffix) {
  // Only this name fits the JSON settings. The next three differ from it in the format, the
  // extension and the case of the format word, and show that each is compared exactly.
  Touch("20150217103000.json.qlfen");
  Touch("20150218103000.xml.qlfen");
  Touch("20150219103000.json.other");
  Touch("20150220103000.JSON.qlfen");
  Touch("notes.txt");
  // The directory's own name would match, so only the test for directories keeps it out. The file
  // inside it shows that the listing does not descend.
  Touch("sub.json.qlfen/inside.json.qlfen");  // a directory with the suffix

  EXPECT_EQ(List(Direction::kUp), Paths{P("20150217103000.json.qlfen")});

  // The same directory now gives the other file: the format is part of the suffix looked for.
  format_ = DocumentFormat::kXml;
  EXPECT_EQ(List(Direction::kUp), Paths{P("20150218103000.xml.qlfen")});
}

TEST_F(DiscoveryTest, PrefixMustStartTheName) {
  Touch("app_1.json.qlfen");
  Touch("2.json.qlfen");
  Touch("x_app_3.json.qlfen");
  // Without a prefix all three names match, and their order is that of their first bytes: '2',
  // 'a', 'x'.
  EXPECT_EQ(List(Direction::kUp),
            (Paths{P("2.json.qlfen"), P("app_1.json.qlfen"),
                   P("x_app_3.json.qlfen")}));
  config_.MigrationFilePrefix = "app_";
  // "x_app_3" contains the prefix but does not begin with it, so it is left out along with "2".
  EXPECT_EQ(List(Direction::kUp), Paths{P("app_1.json.qlfen")});
}

TEST_F(DiscoveryTest, SortsByBytesAscendingForUpDescendingForDown) {
  for (const char* n : {"20150218103000", "9", "10", "20150217103000"}) {
    Touch(std::string(n) + ".json.qlfen");
  }
  // "9" comes last because '1' < '2' < '9' decides before length does; sorting by number would put
  // it first.
  const Paths up = {P("10.json.qlfen"), P("20150217103000.json.qlfen"),
                    P("20150218103000.json.qlfen"), P("9.json.qlfen")};
  EXPECT_EQ(List(Direction::kUp), up);
  // The downward order is the exact reverse of the upward one.
  EXPECT_EQ(List(Direction::kDown), Paths(up.rbegin(), up.rend()));
}

// An unreadable directory is an error, never an empty one: "status
// --exit-code" would otherwise pass a gate while nothing was checked.
TEST_F(DiscoveryTest, UnreadableDirectoryIsAnError) {
  // A regular file, used below as the migration directory, so that listing fails for another
  // reason than a missing path.
  Touch("plain");
  for (const std::string& dir :
       {dir_.path() + "/missing/", dir_.path() + "/plain"}) {
    SCOPED_TRACE(dir);
    config_.MigrationDirectory = dir;
    Result<Paths> paths = Files().migrationFiles(Direction::kUp);
    ASSERT_FALSE(paths.ok());
    EXPECT_EQ(paths.status().kind(), ErrorKind::kFile);
    // rfind with position 0 matches only at the start of the text. What follows the lead is the
    // system's own reason and is left open.
    EXPECT_EQ(paths.status().message().rfind(
                  "Cannot read the migration directory: list " + dir + ": ", 0),
              0u)
        << paths.status().message();
  }
}

TEST_F(DiscoveryTest, NamedVersionsResolveToPaths) {
  // A prefix is set so that the cases can tell a word that already has it from one that needs it
  // added.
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
  // The four spellings of one name must give the same path. The words typed in descending order
  // come back ascending, and a word given twice yields its path twice.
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
    Result<Paths> got = Files().checkMigrationFilesExists(c.words);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(DiscoveryTest, OneMissingVersionFailsTheWholeList) {
  Touch("1.json.qlfen");
  Touch("3.json.qlfen");
  // "1" resolves before "2" fails, yet the call returns no partial list, and the message names the
  // missing path alone.
  Result<Paths> got = Files().checkMigrationFilesExists({"1", "2", "3"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.status().kind(), ErrorKind::kFile);
  EXPECT_EQ(got.status().message(),
            "coudn't able to read file: " + P("2.json.qlfen"));
}

TEST_F(DiscoveryTest, CommasJoiningVersionsMakeOneName) {
  Touch("1.json.qlfen");
  Touch("2.json.qlfen");
  // The comma is removed, not split at, so the word becomes "12" and the file looked for is
  // 12.json.qlfen, which does not exist although 1 and 2 do.
  EXPECT_FALSE(Files().checkMigrationFilesExists({"1,2"}).ok());
}

// Files are loaded by path with a default Config. The names used here hold no 14-digit version, so
// the comparison of name and id does not come into play.
class LoadMigrationFileTest : public ::testing::Test {
 protected:
  Result<Migration> Load(const std::string& name) {
    return MigrationFiles(Config{}, format_).Load(dir_.File(name));
  }

  TempDir dir_;
  DocumentFormat format_ = DocumentFormat::kJson;
};

TEST_F(LoadMigrationFileTest, ReadsTheConfiguredFormat) {
  Migration m;
  m.ID = "20150217103000";
  m.Up.Sql = "CREATE TABLE t (a INT)";
  m.Down.Sql = "DROP TABLE t";
  dir_.Write("a.json.qlfen", EncodeJson(m));
  dir_.Write("a.xml.qlfen", EncodeXml(m));

  Result<Migration> json = Load("a.json.qlfen");
  ASSERT_TRUE(json.ok()) << json.status().message();
  // Compares whole migrations, so a member lost on the way through encoding, file and decoding
  // would show.
  EXPECT_EQ(*json, m);

  format_ = DocumentFormat::kXml;
  Result<Migration> xml = Load("a.xml.qlfen");
  ASSERT_TRUE(xml.ok()) << xml.status().message();
  EXPECT_EQ(*xml, m);
  // The format setting decides, not the file's content.
  EXPECT_FALSE(Load("a.json.qlfen").ok());
}

TEST_F(LoadMigrationFileTest, InvalidFilesNameThePathAndTheReason) {
  // The closing brace is missing.
  dir_.Write("malformed", "{\"id\": \"1\"");
  dir_.Write("no_id", "{\"up\": {}, \"down\": {}}");
  // All digits and of a permitted length, so only the rule against all zeros refuses it.
  dir_.Write("zero", "{\"id\": \"00000000000000\"}");
  dir_.Write("letters", "{\"id\": \"2015abc\"}");
  // Writing a file below it makes "sub" a directory, which is then loaded as if it were a file.
  dir_.Write("sub/x", "");
  // The bad text is in the second column of the first table, hence the indexes 0 and 1 in the
  // expected path.
  dir_.Write("flag", R"({"id": "1", "down": {"createTable": [{"tableName": "t",
      "columns": [{"fieldname": "a"}, {"fieldname": "b", "unique": "yes"}]}]}})");
  struct Case {
    const char* name;
    const char* reason_part;
  };
  const Case cases[] = {
      // The path is said once, not again by the failed open or read.
      {"missing", "no such file or directory"},
      {"sub", "is a directory"},
      {"malformed", ""},
      {"no_id", "ID \"\" is not a valid version"},
      {"zero", "ID \"00000000000000\" is not a valid version"},
      {"letters", "ID \"2015abc\" is not a valid version"},
      {"flag",
       "member \"down.createTable[0].columns[1].unique\" must be \"true\" or "
       "left out: \"yes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Migration> m = Load(c.name);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.status().kind(), ErrorKind::kFile);
    const std::string& msg = m.status().message();
    const std::string lead =
        "Invalid migration file " + dir_.File(c.name) + ": ";
    EXPECT_EQ(msg.substr(0, lead.size()), lead) << msg;
    // The "malformed" case leaves its reason open with an empty text, which find matches anywhere;
    // this check still demands that some reason follows the lead.
    EXPECT_GT(msg.size(), lead.size()) << "no reason given";
    EXPECT_NE(msg.find(c.reason_part), std::string::npos) << msg;
    // The search starts behind the lead, so it finds only a second mention of the path.
    EXPECT_EQ(msg.find(dir_.File(c.name), lead.size()), std::string::npos)
        << msg;
  }
}

// A name of 14 digits (the generator's form) must give the document's id;
// other names are not read for a version.
TEST_F(DiscoveryTest, StampedNameMustGiveTheId) {
  // Uses the fixture with the naming settings, because a version is read from a path only when
  // directory, prefix and suffix all fit.
  config_.MigrationFilePrefix = "app_";
  struct Case {
    const char* name;
    const char* id;
    bool valid;
  };
  // Only the second case has both a 14-digit version and a different id. The names with 13 digits,
  // "first" and "7" also differ from their ids and still load.
  const Case cases[] = {
      {"app_20150217103000.json.qlfen", "20150217103000", true},
      {"app_20150218103000.json.qlfen", "20150217103000", false},
      {"app_2015021810300.json.qlfen", "20150217103000", true},  // 13 digits
      {"app_first.json.qlfen", "20150217103000", true},
      {"app_7.json.qlfen", "8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write(c.name, std::string(R"({"id": ")") + c.id + "\"}");
    Result<Migration> m = Files().Load(P(c.name));
    EXPECT_EQ(m.ok(), c.valid) << m.status().message();
    if (!c.valid) {
      // The versions can be written out here because just one case is expected to fail.
      EXPECT_EQ(m.status().message(),
                "Invalid migration file " + P(c.name) +
                    ": its name gives the version 20150218103000 but its id "
                    "is \"20150217103000\" (a copied file keeps the id of the "
                    "one it was copied from; give it the id of its name)");
    }
  }
}

// The checksum a file is recorded with: its text with line ends neutral,
// which for what quillfen writes is the SHA-256 of its bytes.
TEST_F(LoadMigrationFileTest, ChecksumIgnoresLineEnds) {
  Migration m;
  m.ID = "1";
  // JSON allows no raw line feed inside a string, so this one is written escaped. The change to
  // CRLF below therefore leaves the SQL alone, and the files still decode to `m`.
  m.Up.Sql = "CREATE TABLE t (a INT)\n-- two lines";
  const std::string written = EncodeJson(m);
  std::string crlf;
  for (char c : written)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  dir_.Write("lf", written);
  dir_.Write("crlf_final", crlf + "\r\n");
  // Two line feeds, to show that more than one at the end is ignored.
  dir_.Write("final_lf", written + "\n\n");
  dir_.Write("blank", written + " ");
  std::string want;
  ASSERT_TRUE(
      MigrationFiles(Config{}, format_).Load(dir_.File("lf"), &want).ok());
  // Ties the checksum to the plain SHA-256 of the bytes; comparing the variants only with each
  // other would not show which value is recorded.
  EXPECT_EQ(want, *Sha256Hex(written));
  for (const char* name : {"crlf_final", "final_lf"}) {
    SCOPED_TRACE(name);
    std::string checksum;
    Result<Migration> read =
        MigrationFiles(Config{}, format_).Load(dir_.File(name), &checksum);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(*read, m);
    EXPECT_EQ(checksum, want);
  }
  std::string blank;
  ASSERT_TRUE(
      MigrationFiles(Config{}, format_).Load(dir_.File("blank"), &blank).ok());
  // A final blank is text, not a line end: the file still loads, but its checksum differs.
  EXPECT_NE(blank, want);
}

}  // namespace
}  // namespace quillfen
