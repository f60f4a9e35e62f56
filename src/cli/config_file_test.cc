/*
 * Tests reading and writing of the configuration file with real files in the working directory.
 * Load goes through checkConfigFileExists alone, while CreateConf takes arguments through Resolve
 * to createConfigurationFile, so the writing tests also cover how an existing file, flags and
 * typed input come together. Files are named relative to the working directory, which has to be
 * the one `dir_` writes to.
 */
#include "cli/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli/cli_test_support.h"

namespace quillfen::cli {
namespace {

// What "create conf" writes when nothing else is given, down to the space before the closing brace
// and the missing final newline. DbName and DbPassword are empty in such a run and get no member.
const char kDefaultJsonFile[] =
    "{\n"
    "   \"DbHostname\": \"localhost\",\n"
    "   \"DbPort\": \"3306\",\n"
    "   \"DbType\": \"mysql\",\n"
    "   \"IndexPrefix\": \"idx\",\n"
    "   \"MigrationDirectory\": \"./\",\n"
    "   \"MigrationFileExtension\": \"qlfen\",\n"
    "   \"MigrationOutputFormat\": \"json\",\n"
    "   \"MigrationTableName\": \"schema_migrations\"\n"
    " }";

class ConfigFileTest : public WorkingDirTest {
 protected:
  // Loads the working directory's file into a fresh record.
  Status Load() {
    loaded_ = Config{};
    // Starts as JSON, so only a test that expects kXml proves that the call set it.
    format_ = DocumentFormat::kJson;
    return checkConfigFileExists(&loaded_, &format_);
  }
  // Resolves `args` and writes the configuration file from the result.
  void CreateConf(const std::vector<std::string>& args,
                  const std::string& input = "") {
    Result<Settings> s = Resolve(args, input);
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(s.ok()) << s.status().message();
    // Drops whatever Resolve printed, so that the console holds the output of the write alone.
    console_.Clear();
    Status written = createConfigurationFile(*s, s->currentConfFileFormat,
                                             console_.console());
    ASSERT_TRUE(written.ok()) << written.message();
  }

  Config loaded_;
  DocumentFormat format_ = DocumentFormat::kJson;
};

TEST_F(ConfigFileTest, NoFileLeavesEverythingAlone) {
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(loaded_, Config{});
  EXPECT_EQ(format_, DocumentFormat::kJson);
}

TEST_F(ConfigFileTest, JsonIsPreferredAndKeysMatchIgnoringCase) {
  // Three rules in one file: keys match in any case, an unknown member is passed over, and null
  // leaves DbPort at its default.
  dir_.Write("quillfen.conf.json",
             R"({"dbname": "shop", "DBTYPE": "postgres", "Unknown": "x",)"
             R"( "DbPort": null})");
  // `want` has no DbUsername, so the comparison fails if this file is merged in.
  dir_.Write("quillfen.conf.xml",
             "<Config><DbUsername>u</DbUsername></Config>");
  ASSERT_TRUE(Load().ok());
  Config want;
  want.DbName = "shop";
  want.DbType = "postgres";
  EXPECT_EQ(loaded_, want);
  EXPECT_EQ(format_, DocumentFormat::kJson);
}

TEST_F(ConfigFileTest, XmlOnlyMatchesElementsExactly) {
  // The root element's name does not matter, "dbusername" in lower case is passed over, and the
  // spaces around 5432 are kept.
  dir_.Write("quillfen.conf.xml",
             "<Settings><DbName>shop</DbName><dbusername>u</dbusername>"
             "<DbPort> 5432 </DbPort></Settings>");
  ASSERT_TRUE(Load().ok());
  Config want;
  want.DbName = "shop";
  want.DbPort = " 5432 ";
  EXPECT_EQ(loaded_, want);
  EXPECT_EQ(format_, DocumentFormat::kXml);
}

TEST_F(ConfigFileTest, UnusableFilesStopTheRun) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
  } cases[] = {
      {"json syntax error", "quillfen.conf.json", "{\"DbName\": \"shop\",}"},
      {"json member that is no text", "quillfen.conf.json",
       "{\"DbName\": \"shop\", \"DbPort\": 5432}"},
      {"json that is no object", "quillfen.conf.json", "[]"},
      {"malformed xml", "quillfen.conf.xml", "<Config><DbName>shop</Config>"},
      // Deep enough to overflow the stack of a recursive reader.
      {"json nested far too deep", "quillfen.conf.json",
       std::string("{\"DbName\": \"shop\", \"x\": ") +
           std::string(150000, '[') + std::string(150000, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names are cleared, since a JSON file left by an earlier row would be read in place of
    // the XML row's file.
    std::remove("quillfen.conf.json");
    std::remove("quillfen.conf.xml");
    dir_.Write(c.file, c.content);
    Status s = Load();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), ErrorKind::kConfigFile);
    EXPECT_NE(s.message().find(c.file), std::string::npos) << s.message();
  }
}

// A FIFO would leave every command waiting for a writer.
TEST_F(ConfigFileTest, FifoNamedLikeTheJsonFileIsUnusable) {
  ASSERT_EQ(mkfifo("quillfen.conf.json", 0600), 0);
  Status s = Load();
  EXPECT_EQ(s.kind(), ErrorKind::kConfigFile);
  // The prefix comes from LoadFrom and the rest from ReadWholeFile, which already names the file;
  // a second path here would mean LoadFrom had added its own.
  EXPECT_EQ(s.message(),
            "configuration file unusable: open quillfen.conf.json: not a "
            "regular file");
}

TEST_F(ConfigFileTest, DirectoryNamedLikeTheJsonFileIsNotSkipped) {
  // Any entry of that name counts as the JSON file, so the good XML file beside it must not be
  // used in its place.
  ASSERT_EQ(mkdir("quillfen.conf.json", 0755), 0);
  dir_.Write("quillfen.conf.xml", "<Config><DbName>shop</DbName></Config>");
  Status s = Load();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(),
            "configuration file unusable: read quillfen.conf.json: is a "
            "directory");
  EXPECT_EQ(loaded_.DbName, "");
}

TEST_F(ConfigFileTest, CreateWritesTheDefaultsByteForByte) {
  CreateConf({"create", "conf"});
  EXPECT_EQ(dir_.Read("quillfen.conf.json"), kDefaultJsonFile);
  // The colour codes are bright white and green; no reset code follows the text.
  EXPECT_EQ(
      console_.out(),
      "\x1b[97m[\x1b[32mSUCCESS\x1b[97m] Config file created / updated.\n");
}

TEST_F(ConfigFileTest, CreateRewritesTheFormatFoundEvenAgainstConfOutput) {
  dir_.Write("quillfen.conf.xml", "<Config><DbName>shop</DbName></Config>");
  CreateConf({"-confOutput=json", "-u=me", "create", "conf"});
  EXPECT_EQ(dir_.Read("quillfen.conf.json"), "");
  std::string xml = dir_.Read("quillfen.conf.xml");
  EXPECT_TRUE(
      xml.starts_with(" <Config>\n   <DbHostname>localhost</DbHostname>"))
      << xml;
  // DbName comes from the file read and DbUsername from the -u flag, so the rewritten file holds
  // both sources merged.
  EXPECT_NE(xml.find("   <DbName>shop</DbName>\n"), std::string::npos);
  EXPECT_NE(xml.find("   <DbUsername>me</DbUsername>\n"), std::string::npos);
}

TEST_F(ConfigFileTest, BothFilesPresentRewritesJson) {
  const char xml[] = "<Config><DbName>x</DbName></Config>";
  dir_.Write("quillfen.conf.json", R"({"DbName": "shop"})");
  dir_.Write("quillfen.conf.xml", xml);
  CreateConf({"create", "conf"});
  EXPECT_NE(dir_.Read("quillfen.conf.json").find("\"DbName\": \"shop\""),
            std::string::npos);
  // The XML file is neither read nor written, so it must keep its exact text.
  EXPECT_EQ(dir_.Read("quillfen.conf.xml"), xml);
}

TEST_F(ConfigFileTest, PasswordIsNeverWritten) {
  // Two passwords could reach the new file: the one stored in the old file and the one typed for
  // -p. Equality with the default text rules out both.
  dir_.Write("quillfen.conf.json", R"({"DbPassword": "from-file"})");
  CreateConf({"-p", "create", "conf"}, "typed\n");
  std::string written = dir_.Read("quillfen.conf.json");
  EXPECT_EQ(written, kDefaultJsonFile);
  EXPECT_EQ(console_.out().find("typed"), std::string::npos);
}

TEST_F(ConfigFileTest, SqliteFileHasNoServerSettings) {
  CreateConf({"-dbType=sqlite3", "-d=app.db", "create", "conf"});
  // DbHostname and DbPort are left out altogether, not written as empty members.
  EXPECT_EQ(dir_.Read("quillfen.conf.json"),
            "{\n"
            "   \"DbName\": \"app.db\",\n"
            "   \"DbType\": \"sqlite3\",\n"
            "   \"IndexPrefix\": \"idx\",\n"
            "   \"MigrationDirectory\": \"./\",\n"
            "   \"MigrationFileExtension\": \"qlfen\",\n"
            "   \"MigrationOutputFormat\": \"json\",\n"
            "   \"MigrationTableName\": \"schema_migrations\"\n"
            " }");
}

// The port written is the one a later run connects to: the one given, else
// the database's standard port. Without a port, MySQL's file stays byte for
// byte as it was.
TEST_F(ConfigFileTest, ThePortWrittenIsThePortConnectedTo) {
  // Postgres without a port gets 5432, but a given 3306 stays 3306 although it is MySQL's standard
  // port: a given port is not replaced by the database's own.
  struct Case {
    std::vector<std::string> args;
    const char* want;  // in the file
  } cases[] = {
      {{"create", "conf"}, "\"DbPort\": \"3306\""},
      {{"-dbType=postgres", "create", "conf"}, "\"DbPort\": \"5432\""},
      {{"-dbType=postgres", "-port=3306", "create", "conf"},
       "\"DbPort\": \"3306\""},
      {{"-port=3307", "create", "conf"}, "\"DbPort\": \"3307\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Without this, the 3306 written by the first row would be read back as a given port, and the
    // postgres row would keep it instead of writing 5432.
    std::remove("quillfen.conf.json");
    CreateConf(c.args);
    EXPECT_NE(dir_.Read("quillfen.conf.json").find(c.want), std::string::npos)
        << dir_.Read("quillfen.conf.json");
  }
  // Read back, the written port is a port given.
  std::remove("quillfen.conf.json");
  CreateConf({"-dbType=postgres", "create", "conf"});
  // "up" names neither a database type nor a port, so both come from the file just written.
  Result<Settings> s = Resolve({"up"});
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_TRUE(s->port_given);
  EXPECT_EQ(ConnectionConfig(*s).DbPort, "5432");
}

TEST_F(ConfigFileTest, WriteFailureIsARuntimeErrorAndPrintsNoSuccess) {
  // A directory in the file's place makes the write fail even for root, whom permission bits would
  // not stop.
  ASSERT_EQ(mkdir("quillfen.conf.json", 0755), 0);
  // Called directly and not through CreateConf, because Resolve would already fail on reading the
  // directory.
  Status s = createConfigurationFile(RunOptions{}, DocumentFormat::kJson,
                                     console_.console());
  EXPECT_EQ(s.kind(), ErrorKind::kFile);
  EXPECT_NE(s.message().find("quillfen.conf.json"), std::string::npos);
  EXPECT_EQ(console_.out(), "");
}

}  // namespace
}  // namespace quillfen::cli
