// End-to-end runs of the built binary for the command line itself: usage,
// version, listing, configuration file, and the refusals of the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// The first argument carries the rest of a colour escape as well as the label: Framed("31mERROR",
// "x") opens a white bracket, switches to code 31 for ERROR, goes back to white for the closing
// bracket and resets after x. No newline is added, so callers append their own.
std::string Framed(const std::string& colour_label, const std::string& text) {
  return "\x1b[97m[\x1b[" + colour_label + "\x1b[97m] " + text + "\x1b[0m";
}

// The listing depends on the name the program was started under, so a test must pass the same
// argv0 it gave the run.
std::string UsageOf(const std::string& argv0) {
  return testing::UsageListingFor(argv0);
}

// Compared byte for byte with standard output, so column widths, row order and the trailing notes
// all count. Adding an SQLite type or changing a modifier's wording means editing this text too.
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
    "+-----------+-----------------------+---------+\n"
    "\n"
    "Column modifiers (quillfen help add): :notnull :unique :pk :identity\n"
    "  :references=TABLE(COLUMN) :ondelete=ACTION :onupdate=ACTION "
    ":default=VALUE\n"
    "  (ACTION: cascade, restrict, setnull, noaction; default= comes last)\n"
    ":identity takes an integer type: INT INTEGER TINYINT SMALLINT MEDIUMINT "
    "BIGINT INT2 INT8\n";

// GoogleTest builds a new fixture for each test, so tests share no files. Runs within one test do
// share dir_, and several tests rely on that: one run leaves a configuration file that the next
// one reads.
class CliEndToEnd : public ::testing::Test {
 protected:
  // Runs the binary with dir_ as its working directory, which is where it looks for
  // quillfen.conf.json. With argv0 left empty, the usage text is expected to name QUILLFEN_BINARY.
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

// The -help flag counts as a usage error, with exit code 2 and text on standard error, whereas the
// help action exits with 0 and writes to standard output.
TEST_F(CliEndToEnd, HelpWritesTheUsageListing) {
  RunOutput r = Quillfen({"-help"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, UsageOf(QUILLFEN_BINARY));
}

TEST_F(CliEndToEnd, FlagErrorThenUsageListing) {
  // Flag names are case-sensitive: -migDir exists, -migdir does not. The explicit argv0 shows that
  // the usage text repeats the name as typed.
  RunOutput r = Quillfen({"-migdir=x", "up"}, "", "./quillfen");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "flag provided but not defined: -migdir\n" + UsageOf("./quillfen"));
}

TEST_F(CliEndToEnd, VersionAlone) {
  RunOutput r = Quillfen({"-version"});
  EXPECT_EQ(r.exit_code, 0);
  // The flag prints the banner alone; the exact match would fail if the commit line of the version
  // action appeared here as well.
  EXPECT_EQ(r.out, Framed("0;36mINFO", "quillfen version 0.4") + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliEndToEnd, ListDataTypes) {
  RunOutput r = Quillfen({"list", "dt", "sqlite3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSqliteListing);
  EXPECT_EQ(r.err, "");

  // Without a database word the types of all databases are listed, which also makes the columns
  // wider than in the SQLite table.
  r = Quillfen({"l", "datatypes"});
  EXPECT_EQ(r.exit_code, 0);
  // Counts lines: 108 type rows, 4 for the three rules and the header, and 5 for the notes after
  // the table, the blank line included. A new type changes only the 108.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 108 + 4 + 5);
  EXPECT_TRUE(r.out.starts_with(
      "+---------------+-----------------------+--------------+\n"
      "|   DATATYPE    | SUPPORTED DATABASE(S) |    ALIAS     |\n"));
}

// The database words of -dbType name the same tables; another is refused.
TEST_F(CliEndToEnd, ListDataTypesByEveryDatabaseWord) {
  // The mixed case in SQLite3 shows that the word is matched without regard to case.
  for (const char* word : {"sqlite", "SQLite3"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Quillfen({"list", "dt", word}).out, kSqliteListing);
  }
  // This output is the reference for the other spellings, so its content is checked first;
  // otherwise identical but wrong listings would pass the loop below.
  const std::string postgresql = Quillfen({"list", "dt", "postgresql"}).out;
  EXPECT_NE(postgresql.find("| PostgreSQL "), std::string::npos);
  EXPECT_EQ(postgresql.find("| MySQL "), std::string::npos);
  for (const char* word : {"postgres", "pg", "PostgreSQL"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Quillfen({"list", "dt", word}).out, postgresql);
  }
  // The two words are compared only with each other, so this shows that they are synonyms and says
  // nothing about the rows.
  EXPECT_EQ(Quillfen({"list", "dt", "mariadb"}).out,
            Quillfen({"list", "dt", "MySql"}).out);

  RunOutput r = Quillfen({"list", "dt", "oracle"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Framed("31mERROR",
                          "list dt knows no database \"oracle\": "
                          "mysql, mariadb, postgres, postgresql, "
                          "pg, sqlite3 or sqlite.") +
                       "\n");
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
  // The success line is spelled out because it ends without the colour reset that Framed appends.
  EXPECT_EQ(
      r.out,
      "\x1b[97m[\x1b[32mSUCCESS\x1b[97m] Config file created / updated.\n" +
          Framed("32mDONE", "Completed.") + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.Read("quillfen.conf.json"),
            testing::Testdata("default_config.json"));

  // Read back at the next start: the file's port holds unless a flag says
  // otherwise, its default value too.
  dir_.Write("quillfen.conf.json", R"({"DbPort": "5432"})");
  // The run loads the file and writes the merged settings back, so a port that survives in the
  // rewritten file proves it was read.
  r = Quillfen({"create", "conf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(dir_.Read("quillfen.conf.json").find("\"DbPort\": \"5432\""),
            std::string::npos);
  // The file still holds 5432 from the run before, so finding 3306 means the flag won and was
  // saved.
  r = Quillfen({"-port=3306", "create", "conf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(dir_.Read("quillfen.conf.json").find("\"DbPort\": \"3306\""),
            std::string::npos);
}

TEST_F(CliEndToEnd, PipedPasswordIsUsedButNeverWritten) {
  RunOutput r = Quillfen({"-p", "create", "conf"}, "hunter2\n");
  EXPECT_EQ(r.exit_code, 0);
  // Piped input is not echoed, so no newline follows the prompt and the success line starts on the
  // same line.
  EXPECT_TRUE(r.out.starts_with("Enter DB Password : \x1b[97m[")) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(r.err, "");
  // Equality with the defaults covers the whole file, so the password cannot have ended up under
  // any key.
  EXPECT_EQ(dir_.Read("quillfen.conf.json"),
            testing::Testdata("default_config.json"));

  // Empty input supplies no password line at all; the run must stop with a usage error instead of
  // going on without one.
  r = Quillfen({"-p", "create", "conf"}, "");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(CliEndToEnd, BrokenConfigurationFileStopsTheRun) {
  dir_.Write("quillfen.conf.json", "{\"DbName\": ");
  RunOutput r = Quillfen({"create", "conf"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quillfen.conf.json"), std::string::npos) << r.err;
  // The action that would rewrite the file must leave a broken one as it is, or the user's
  // settings would be replaced by defaults.
  EXPECT_EQ(dir_.Read("quillfen.conf.json"), "{\"DbName\": ");
}

// help and version read no configuration file, no database setting of the
// environment and no password: none of them can keep them from answering.
TEST_F(CliEndToEnd, HelpAndVersionNeedNoSettings) {
  dir_.Write("quillfen.conf.json", "{\"DbName\": ");
  // The options are built here because the fixture's helper has no way to set the environment.
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {"DATABASE_URL=nonsense://"};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-p", "help"},
        {"-p", "help", "up"},
        {"-p", "version"}}) {
    SCOPED_TRACE(args[1]);
    RunOutput r = RunQuillfen(args, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The search covers the whole output, so the help text itself must not contain "Password" with
    // a capital P either.
    EXPECT_EQ(r.out.find("Password"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliEndToEnd, UnknownAction) {
  RunOutput r = Quillfen({"statsu"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Framed("31mERROR", "No or Wrong Actions provided.") +
                       "\nDid you mean \"status\"? \"quillfen help\" lists "
                       "the actions.\n");
}

TEST_F(CliEndToEnd, HelpExplainsOnStandardOutput) {
  RunOutput r = Quillfen({"help", "up"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with("Usage: quillfen [FLAGS] up [VERSION...]\n"))
      << r.out;
  EXPECT_EQ(r.err, "");

  r = Quillfen({"help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\n  status [--exit-code] [--json]  (alias st)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(testing::Testdata("usage_flags.txt")),
            std::string::npos);

  // After an action, --help gets its own hint instead of the general message about misplaced
  // flags, and it is still a refusal with exit code 2.
  r = Quillfen({"up", "--help"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      Framed("31mERROR", "For help on up, run \"quillfen help up\".") + "\n");
}

// A flag after the action is wrong usage, named, before anything runs.
TEST_F(CliEndToEnd, FlagAfterTheActionIsRefused) {
  RunOutput r = Quillfen({"-dbType=sqlite3", "up", "-noTransaction"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  // The suggested command moves only the misplaced flag to the front; -dbType, which was already
  // in place, is not repeated.
  EXPECT_EQ(r.err, Framed("31mERROR",
                          "-noTransaction is a flag, and flags go before the "
                          "action: quillfen -noTransaction up") +
                       "\n");
}

// The commit git reports for the source tree, "" when it reports none.
std::string SourceCommit() {
  const std::string command = "git -C '" + std::string(QUILLFEN_SOURCE_DIR) +
                              "' rev-parse --short=12 HEAD 2>/dev/null";
  FILE* git = popen(command.c_str(), "r");
  if (git == nullptr) return "";
  char line[64] = {};
  const bool read = fgets(line, sizeof line, git) != nullptr;
  // The stream is closed even when nothing was read, which reaps the child and yields git's exit
  // status; output counts only if that status is 0.
  const int status = pclose(git);
  // Taking exactly 12 characters drops the newline that fgets keeps.
  return read && status == 0 ? std::string(line, 12) : "";
}

// The version action names the commit of a build from a git checkout.
TEST_F(CliEndToEnd, VersionNamesTheCommit) {
  RunOutput r = Quillfen({"version"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string banner = Framed("0;36mINFO", "quillfen version 0.4") + "\n";
  EXPECT_TRUE(r.out.starts_with(banner)) << r.out;
  if (SourceCommit().empty()) return;  // not built from a checkout git reads
  // The match must cover everything after the banner, so exactly one commit line may follow. Only
  // its form is checked: the hash is not compared with SourceCommit().
  EXPECT_TRUE(
      std::regex_match(r.out.substr(banner.size()),
                       std::regex("commit [0-9a-f]{12}( \\(modified\\))?\n")))
      << r.out;
  EXPECT_NE(Quillfen({"help"}).out.find("quillfen version 0.4, commit "),
            std::string::npos);
}

// The directory is checked even for list dt, which prints a fixed table. The failure exits with 1,
// not the 2 of wrong usage, and is written as a timestamped log line with a slash added to the
// name.
TEST_F(CliEndToEnd, MissingMigrationDirectory) {
  RunOutput r = Quillfen({"-migDir=nope", "list", "dt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d nope/ doesn't exists\.\n)")))
      << r.err;
}

// Unlike the dispatcher's other refusals, this message goes to standard output and leaves standard
// error empty.
TEST_F(CliEndToEnd, WrongUsage) {
  const std::string line =
      Framed("31mERROR", "wrong usage, or no arguments specified.") + "\n";
  // In the second case shop is the value of -d, so no action remains. The third has valid
  // arguments and is refused only because its argv0 lacks the word quillfen.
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

// Counterpart of the last case above: the name alone, with no directory in front, is enough.
TEST_F(CliEndToEnd, BareNameIsAccepted) {
  RunOutput r = Quillfen({"list", "dt", "sqlite3"}, "", "quillfen");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSqliteListing);
}

}  // namespace
}  // namespace quillfen
