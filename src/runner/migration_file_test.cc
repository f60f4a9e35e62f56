/*
 * Checks which IDs count as versions and what LoadMigrationFile makes of good and bad files. The
 * fixture writes files to a temporary directory and loads them through one shared config_, so the
 * format set there applies to each Load that follows.
 */
#include "runner/migration_file.h"

#include <string>

#include "document/codec.h"
#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using ::quillfen::testing::TempDir;

TEST(IsValidVersionTest, OneToFifteenDigitsNotAllZeros) {
  struct Case {
    const char* id;
    bool want;
  };
  // The rows with 15 and 16 digits sit on either side of the length limit; the other refused rows
  // fail for zeros alone, for being empty or for a character that is no digit.
  const Case cases[] = {
      {"1", true},
      {"20150217103000", true},
      {"123456789012345", true},
      {"1234567890123456", false},
      {"0", false},
      {"000", false},
      {"", false},
      {"12a", false},
      {"-1", false},
      {" 1", false},
      {"1'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsValidVersion(c.id), c.want);
  }
}

class LoadMigrationFileTest : public ::testing::Test {
 protected:
  LoadMigrationFileTest() { config_.MigrationOutputFormat = "json"; }
  Result<Migration> Load(const std::string& name) {
    return LoadMigrationFile(config_, dir_.File(name));
  }

  TempDir dir_;
  Config config_;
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
  EXPECT_EQ(*json, m);

  // Load passes config_ along at each call, so changing the field here switches the decoder for
  // what follows.
  config_.MigrationOutputFormat = "xml";
  Result<Migration> xml = Load("a.xml.qlfen");
  ASSERT_TRUE(xml.ok()) << xml.status().message();
  EXPECT_EQ(*xml, m);
  // The format setting decides, not the file's content.
  EXPECT_FALSE(Load("a.json.qlfen").ok());
}

TEST_F(LoadMigrationFileTest, InvalidFilesNameThePathAndTheReason) {
  dir_.Write("malformed", "{\"id\": \"1\"");
  dir_.Write("no_id", "{\"up\": {}, \"down\": {}}");
  dir_.Write("zero", "{\"id\": \"00000000000000\"}");
  dir_.Write("letters", "{\"id\": \"2015abc\"}");
  // Creates the directory "sub", which the second case loads as if it were a file.
  dir_.Write("sub/x", "");
  struct Case {
    const char* name;
    const char* reason_part;
  };
  // An empty reason_part is found in any text, so those rows ask only for the lead and some reason
  // after it.
  const Case cases[] = {
      {"missing", ""},
      {"sub", ""},  // a directory
      {"malformed", ""},
      {"no_id", "ID \"\" is not a valid version"},
      {"zero", "ID \"00000000000000\" is not a valid version"},
      {"letters", "ID \"2015abc\" is not a valid version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Migration> m = Load(c.name);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.status().kind(), ErrorKind::kRuntime);
    EXPECT_EQ(m.status().report(), Report::kErrorLine);
    const std::string& msg = m.status().message();
    const std::string lead =
        "Invalid migration file " + dir_.File(c.name) + ": ";
    EXPECT_EQ(msg.substr(0, lead.size()), lead) << msg;
    EXPECT_GT(msg.size(), lead.size()) << "no reason given";
    EXPECT_NE(msg.find(c.reason_part), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace quillfen
