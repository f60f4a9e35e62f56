// End-to-end runs of the built binary for the command line itself: usage,
// version, listing, configuration file, and the refusals of the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testing/binary_runner.h"
#include "testing/temp_dir.h"
#include "testing/testdata.h"

namespace quillfen {
namespace {

using testing::RunOptions;
using testing::RunOutput;
using testing::RunQuillfen;

std::string Framed(const std::string& colour_label, const std::string& text) {
  return "\x1b[97m[\x1b[" + colour_label + "\x1b[97m] " + text + "\x1b[0m";
}

std::string UsageOf(const std::string& argv0) {
  return testing::UsageListingFor(argv0);
}

const char kSqliteListing[] =
    "+-----------+-----------------------+---------+\n"
    "| DATATYPE  | SUPPORTED DATABASE(S) |  ALIAS  |\n"
    "+-----------+-----------------------+---------+\n"
    "| INT       | SQLite3               |         |\n"
    "| INTEGER   | SQLite3               | INT     |\n"
    "| TINYINT   | SQLite3               | INT     |\n"
    "| SMALLINT  | SQLite3               | INT     |\n"
    "| MEDIUMINT | SQLite3               | INT     |\n"
    "| BIGINT    | SQLite3               | INT     |\n"
    "| INT2      | SQLite3               | INT     |\n"
    "| INT8      | SQLite3               | INT     |\n"
    "| CHARACTER | SQLite3               | TEXT    |\n"
    "| VARCHAR   | SQLite3               | TEXT    |\n"
    "| NCHAR     | SQLite3               | TEXT    |\n"
    "| NVARCHAR  | SQLite3               | TEXT    |\n"
    "| TEXT      | SQLite3               |         |\n"
    "| CLOB      | SQLite3               | TEXT    |\n"
    "| BLOB      | SQLite3               |         |\n"
    "| REAL      | SQLite3               |         |\n"
    "| DOUBLE    | SQLite3               | REAL    |\n"
    "| FLOAT     | SQLite3               | REAL    |\n"
    "| NUMERIC   | SQLite3               |         |\n"
    "| DECIMAL   | SQLite3               | NUMERIC |\n"
    "| BOOLEAN   | SQLite3               | NUMERIC |\n"
    "| DATE      | SQLite3               | NUMERIC |\n"
    "| DATETIME  | SQLite3               | NUMERIC |\n"
    "| TIMESTAMP | SQLite3               | NUMERIC |\n"
    "| TIME      | SQLite3               | NUMERIC |\n"
    "| BOOL      | SQLite3               | NUMERIC |\n"
    "| STRING    | SQLite3               | TEXT    |\n"
    "| UUID      | SQLite3               | TEXT    |\n"
    "| JSON      | SQLite3               | TEXT    |\n"
    "| JSONB     | SQLite3               | TEXT    |\n"
    "+-----------+-----------------------+---------+\n";

class CliEndToEnd : public ::testing::Test {
 protected:
  RunOutput Quillfen(const std::vector<std::string>& args,
                     const std::string& input = "",
                     const std::string& argv0 = "") {
    RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = input;
    options.argv0 = argv0;
    return RunQuillfen(args, options);
  }

  testing::TempDir dir_;
};

TEST_F(CliEndToEnd, HelpWritesTheUsageListing) {
  RunOutput r = Quillfen({"-help"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, UsageOf(QUILLFEN_BINARY));
}

TEST_F(CliEndToEnd, FlagErrorThenUsageListing) {
  RunOutput r = Quillfen({"-migdir=x", "up"}, "", "./quillfen");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "flag provided but not defined: -migdir\n" + UsageOf("./quillfen"));
}

TEST_F(CliEndToEnd, VersionAlone) {
  RunOutput r = Quillfen({"-version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Framed("0;36mINFO", "quillfen version 0.4") + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliEndToEnd, ListDataTypes) {
  RunOutput r = Quillfen({"list", "dt", "sqlite3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSqliteListing);
  EXPECT_EQ(r.err, "");

  r = Quillfen({"l", "datatypes"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 108 + 4);
  EXPECT_TRUE(r.out.starts_with(
      "+---------------+-----------------------+--------------+\n"
      "|   DATATYPE    | SUPPORTED DATABASE(S) |    ALIAS     |\n"));
}

TEST_F(CliEndToEnd, ListWithoutWordIsRefused) {
  RunOutput r = Quillfen({"list"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("datatypes"), std::string::npos) << r.err;
}

TEST_F(CliEndToEnd, CreateConfWritesTheDefaults) {
  RunOutput r = Quillfen({"create", "conf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out,
      "\x1b[97m[\x1b[32mSUCCESS\x1b[97m] Config file created / updated.\n" +
          Framed("32mDONE", "Completed.") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.Read("quillfen.conf.json"),
            testing::Testdata("default_config.json"));

  // Read back at the next start: the file's port holds against a flag left
  // at its default.
  dir_.Write("quillfen.conf.json", R"({"DbPort": "5432"})");
  r = Quillfen({"-port=3306", "create", "conf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(dir_.Read("quillfen.conf.json").find("\"DbPort\": \"5432\""),
            std::string::npos);
}

TEST_F(CliEndToEnd, PipedPasswordIsUsedButNeverWritten) {
  RunOutput r = Quillfen({"-p", "create", "conf"}, "hunter2\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with("Enter DB Password : \x1b[97m[")) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.Read("quillfen.conf.json"),
            testing::Testdata("default_config.json"));

  r = Quillfen({"-p", "create", "conf"}, "");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(CliEndToEnd, BrokenConfigurationFileStopsTheRun) {
  dir_.Write("quillfen.conf.json", "{\"DbName\": ");
  RunOutput r = Quillfen({"create", "conf"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quillfen.conf.json"), std::string::npos) << r.err;
  EXPECT_EQ(dir_.Read("quillfen.conf.json"), "{\"DbName\": ");
}

TEST_F(CliEndToEnd, UnknownAction) {
  RunOutput r = Quillfen({"UP"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Framed("31mERROR", "No or Wrong Actions provided.") + "\n");
}

TEST_F(CliEndToEnd, MissingMigrationDirectory) {
  RunOutput r = Quillfen({"-migDir=nope", "list", "dt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d nope/ doesn't exists\.\n)")))
      << r.err;
}

TEST_F(CliEndToEnd, WrongUsage) {
  const std::string line =
      Framed("31mERROR", "wrong usage, or no arguments specified.") + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string argv0;
  } cases[] = {
      {"no arguments", {}, ""},
      {"flags only", {"-d", "shop"}, ""},
      {"name without the word", {"list", "dt"}, "/usr/local/bin/qf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutput r = Quillfen(c.args, "", c.argv0);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliEndToEnd, BareNameIsAccepted) {
  RunOutput r = Quillfen({"list", "dt", "sqlite3"}, "", "quillfen");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSqliteListing);
}

}  // namespace
}  // namespace quillfen
