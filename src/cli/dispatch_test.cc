#include "cli/dispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/action_table.h"
#include "cli/cli_test_support.h"
#include "cli/flags.h"
#include "cli/help_text.h"
#include "cli/operand_words.h"
#include "platform/files.h"

namespace quillfen::cli {
namespace {

const std::string kWrongUsage =
    StatusLine(Label::kError, "wrong usage, or no arguments specified.");
const std::string kWrongAction =
    StatusLine(Label::kError, "No or Wrong Actions provided.");
const std::string kDone = StatusLine(Label::kDone, "Completed.");
const std::string kLogPrefix = "2015/02/17 10:30:00 ";

class DispatchTest : public WorkingDirTest {};

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// Each word and alias names its action, compared exactly: "r" is redo,
// "Redo" nothing.
TEST(ActionTableTest, WordsAndAliasesNameTheirActions) {
  struct Case {
    const char* word;
    const char* action;  // nullptr: none
  } cases[] = {{"redo", "redo"}, {"r", "redo"},     {"d", "down"},
               {"u", "up"},      {"Redo", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const ActionDef* action = FindAction(c.word);
    if (c.action == nullptr) {
      EXPECT_EQ(action, nullptr);
    } else {
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->word, c.action);
    }
  }
}

TEST(InvocationNameTest, MustContainTheWord) {
  for (const char* ok : {"quillfen", "quillfen.exe", "/usr/bin/quillfen",
                         "./build/quillfen-dev", "my-quillfen"}) {
    EXPECT_TRUE(InvocationNameOk(ok)) << ok;
  }
  for (const char* bad : {"", "qf", "/opt/Quillfen", "quill-fen"}) {
    EXPECT_FALSE(InvocationNameOk(bad)) << bad;
  }
}

TEST_F(DispatchTest, WrongUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string argv0;
  } cases[] = {
      {"no arguments", {}, "quillfen"},
      {"flags only", {"-u=me", "-d", "shop"}, "quillfen"},
      {"only -- ", {"--"}, "quillfen"},
      {"bad invocation name", {"list", "dt"}, "/usr/bin/qf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run(c.args, "", c.argv0);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, kWrongUsage);
    EXPECT_EQ(r.err, "");
  }
}

// Today's line, then the closest action when one is close, and the way on.
TEST_F(DispatchTest, UnknownActionWords) {
  const std::string way_on = "\"quillfen help\" lists the actions.\n";
  struct Case {
    const char* word;
    std::string hint;
  } cases[] = {
      {"statsu", "Did you mean \"status\"? "},
      {"UP", "Did you mean \"up\"? "},
      {"Create", "Did you mean \"create\"? "},
      {"lst", "Did you mean \"list\"? "},
      {"hlep", "Did you mean \"help\"? "},
      {"x", ""},
      {"-", ""},
      {"migrate", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    RunResult r = Run({c.word});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kWrongAction + c.hint + way_on);
  }
}

// Words after the action that are no operands: a request for help, and a
// declared flag with one or two dashes, with or without a value.
TEST_F(DispatchTest, HelpWordsAndFlagsAfterTheAction) {
  const std::string flag = " is a flag, and flags go before the action: ";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"up", "-noTransaction"},
       "-noTransaction" + flag + "quillfen -noTransaction up"},
      {{"up", "-d", "shop"}, "-d" + flag + "quillfen -d=... up"},
      {{"u", "20150217103000", "--lockTimeout=5"},
       "-lockTimeout" + flag + "quillfen -lockTimeout=... u"},
      {{"down", "--noTransaction=false"},
       "-noTransaction" + flag + "quillfen -noTransaction down"},
      {{"status", "--json", "-color=never"},
       "-color" + flag + "quillfen -color=... status"},
      {{"list", "dt", "-h=db"}, "-h" + flag + "quillfen -h=... list"},
      {{"up", "--help"}, "For help on up, run \"quillfen help up\"."},
      {{"st", "-help"}, "For help on status, run \"quillfen help status\"."},
      {{"create", "conf", "-h"},
       "For help on create, run \"quillfen help create\"."},
      {{"add", "ct", "users", "-h"},
       "For help on add create_table, run \"quillfen help add "
       "create_table\"."},
      {{"add", "nosuch", "--help"},
       "For help on add, run \"quillfen help add\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // Refused before the migration directory is looked at.
    std::vector<std::string> args{"-migDir=missing"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, StatusLine(Label::kError, c.line));
  }
  EXPECT_FALSE(PathExists("quillfen.conf.json"));
}

TEST(FlagWordTest, DeclaredNamesWithOneOrTwoDashes) {
  for (const char* word : {"-noTransaction", "--noTransaction", "-d=shop",
                           "--d", "-h=x", "--color=never", "-version", "-p"}) {
    EXPECT_TRUE(IsFlagWord(word)) << word;
  }
  for (const char* word :
       {"-", "--", "-2", "--exit-code", "--json", "-help", "noTransaction",
        "-nosuch", "-=x", "---d", "-D", ""}) {
    EXPECT_FALSE(IsFlagWord(word)) << word;
  }
}

// Down counts, the words of status and "-" stay what they were.
TEST_F(DispatchTest, OperandsThatLookLikeFlagsStayOperands) {
  const std::vector<std::string> db{"-dbType=sqlite3", "-d", "app.db"};
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"down", "-2"},
        {"status", "--exit-code"},
        {"status", "--json"},
        {"add", "sql", "-"}}) {
    SCOPED_TRACE(action[0] + " " + action[1]);
    std::vector<std::string> args = db;
    args.insert(args.end(), action.begin(), action.end());
    RunResult r = Run(args);
    EXPECT_EQ((r.out + r.err).find("is a flag"), std::string::npos)
        << r.out << r.err;
  }
}

TEST_F(DispatchTest, MissingMigrationDirectoryStopsEveryAction) {
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"list", "dt"},
        {"create", "conf"},
        {"up"},
        {"nonsense"}}) {
    SCOPED_TRACE(action[0]);
    std::vector<std::string> args{"-migDir=db/missing//"};
    args.insert(args.end(), action.begin(), action.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kLogPrefix + "db/missing/ doesn't exists.\n");
  }
  EXPECT_EQ(dir_.Read("quillfen.conf.json"), "");
}

TEST_F(DispatchTest, MigrationDirectoryMayBeAPlainFile) {
  // Only a value from the configuration file can name it: a flag value
  // always ends in "/".
  dir_.Write("plain", "");
  dir_.Write("quillfen.conf.json", R"({"MigrationDirectory": "plain"})");
  RunResult r = Run({"list", "dt", "sqlite3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(DispatchTest, ListOutcomes) {
  RunResult r = Run({"l", "dt", "MYSQL"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
            35 + 4 + 5);  // and the modifiers
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);

  r = Run({"list", "datatypes"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 108 + 4 + 5);

  r = Run({"list", "types"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");

  r = Run({"list"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("datatypes"), std::string::npos);
  EXPECT_NE(r.err.find("dt"), std::string::npos);
  EXPECT_TRUE(r.err.starts_with(FrameOpen(Label::kError))) << r.err;
}

TEST_F(DispatchTest, CreateConfCompletes) {
  for (const char* word : {"create", "c"}) {
    SCOPED_TRACE(word);
    RunResult r = Run({word, "conf", "extra"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, FrameOpen(Label::kSuccess) +
                         "Config file created / updated.\n" + kDone);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir_.Read("quillfen.conf.json").starts_with("{\n"));
  }
}

TEST_F(DispatchTest, VersionBanner) {
  const std::string banner = StatusLine(Label::kInfo, "quillfen version 0.4");
  RunResult r = Run({"-version"}, "", "/nowhere/qf");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, banner);
  r = Run({"--version", "list", "dt", "sqlite3"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with(banner + "+-----------+")) << r.out;
}

// help, version and wait need no migration directory; help writes to
// standard output and closes with no [DONE] line.
TEST_F(DispatchTest, HelpAndVersionNeedNoDirectory) {
  RunResult r = Run({"-migDir=missing", "help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, OverviewHelp());
  EXPECT_EQ(r.err, "");
  r = Run({"-migDir=missing", "help", "u"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, *TopicHelp({"up"}));
  r = Run({"-migDir=missing", "help", "add", "sql"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, *TopicHelp({"add", "s"}));

  r = Run({"-migDir=missing", "version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with(StatusLine(Label::kInfo, "quillfen version 0.4")))
      << r.out;
  EXPECT_EQ(r.out.find("Completed."), std::string::npos);
  // -version's banner is not written twice.
  r = Run({"-version", "version"});
  EXPECT_EQ(Count(r.out, "quillfen version"), 1u) << r.out;

  r = Run({"help", "nosuch"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            StatusLine(Label::kError, "help knows no action \"nosuch\".") +
                "\"quillfen help\" lists the actions.\n");
}

TEST_F(DispatchTest, PasswordPromptComesBeforeTheAction) {
  RunResult r = Run({"-p", "list", "dt", "sqlite3"}, "pw\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out.starts_with("Enter DB Password : +-----------+")) << r.out;
  r = Run({"-p", "list", "dt"}, "");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(DispatchTest, FlagErrorsAndHelp) {
  RunResult r = Run({"-help", "up"}, "", "./quillfen");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, UsageListing("./quillfen"));
  r = Run({"-migdir=x", "up"}, "", "./quillfen");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flag provided but not defined: -migdir\n" +
                       UsageListing("./quillfen"));
}

TEST_F(DispatchTest, BrokenConfigurationFileExitsTwo) {
  dir_.Write("quillfen.conf.json", "{\"DbName\": 1}");
  RunResult r = Run({"list", "dt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(FrameOpen(Label::kError) +
                                "configuration file unusable: "
                                "quillfen.conf.json: "))
      << r.err;
}

TEST_F(DispatchTest, AddPrintsTheFileNameThenWritesIt) {
  ASSERT_EQ(mkdir("db", 0755), 0);
  RunResult r = Run({"-migDir=db", "add", "create_table", "users", "id:int"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string file = "db/20150217103000.json.qlfen";
  EXPECT_EQ(r.out, file + "\n" + kDone);
  EXPECT_NE(dir_.Read(file).find("\"createTable\""), std::string::npos);
}

TEST_F(DispatchTest, AddFailuresExitWithTheirKind) {
  RunResult r = Run({"a", "create_table", "users", "id:nosuchtype"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(kLogPrefix + FrameOpen(Label::kError)))
      << r.err;

  r = Run({"add", "nosuch"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
}

// A format word that is neither json nor xml is refused alike by every
// action that writes or reads migration files, before anything else.
TEST_F(DispatchTest, UnknownMigrationFormatIsRefusedByEveryAction) {
  dir_.Write("20150217103000.yaml.qlfen", "<Migration><id>1</id></Migration>");
  const std::string refused = StatusLine(
      Label::kError,
      "unknown migration file format \"yaml\" (use json, xml or sql)");
  for (const std::vector<std::string>& action :
       {std::vector<std::string>{"add", "create_table", "users", "id:int"},
        {"up"},
        {"down"},
        {"redo"},
        {"status"}}) {
    SCOPED_TRACE(action.front());
    std::vector<std::string> args = {"-dbType=sqlite3", "-d", "app.db",
                                     "-migOutput=yaml"};
    args.insert(args.end(), action.begin(), action.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, refused);
  }
  EXPECT_FALSE(PathExists("./20150217103001.yaml.qlfen"));
  EXPECT_FALSE(PathExists("app.db"));
}

// The runner actions over a real SQLite file in the working directory.
TEST_F(DispatchTest, RunnerActionsCompleteWithOneDoneLine) {
  const std::vector<std::string> db{"-dbType=sqlite3", "-d", "app.db"};
  auto with_db = [&db](std::vector<std::string> action) {
    action.insert(action.begin(), db.begin(), db.end());
    return action;
  };
  // "create" followed by any word but "conf" creates the history table.
  RunResult r = Run(with_db({"create", "history"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, kDone);
  EXPECT_FALSE(PathExists("quillfen.conf.json"));
  r = Run(with_db({"c"}));
  EXPECT_EQ(r.exit_code, 1);  // the table exists already
  EXPECT_EQ(Count(r.out, "Completed."), 0u);

  r = Run(with_db({"add", "create_table", "users", "id:int"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;

  r = Run(with_db({"u"}));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("Migrated UP.\x1b[0m\n" + kDone)) << r.out;

  r = Run(with_db({"redo"}));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  size_t down = r.out.find("Migrated DOWN.");
  ASSERT_NE(down, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Migrated UP.", down), std::string::npos);
  EXPECT_EQ(Count(r.out, "Completed."), 1u);
  EXPECT_TRUE(r.out.ends_with(kDone));

  r = Run(with_db({"d"}));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Migrated DOWN."), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kDone));
}

// Status closes with [DONE] on exit 0 only: "--exit-code" turns pending
// migrations into exit 3 with no [DONE] line; another word is wrong usage.
TEST_F(DispatchTest, StatusExitStatuses) {
  const std::vector<std::string> db{"-dbType=sqlite3", "-d", "app.db"};
  auto with_db = [&db](std::vector<std::string> action) {
    action.insert(action.begin(), db.begin(), db.end());
    return action;
  };
  ASSERT_EQ(Run(with_db({"create"})).exit_code, 0);
  ASSERT_EQ(Run(with_db({"add", "create_table", "users", "id:int"})).exit_code,
            0);
  RunResult r = Run(with_db({"status"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(
      StatusLine(Label::kInfo, "0 applied, 1 pending.") + kDone))
      << r.out;
  r = Run(with_db({"st", "--exit-code"}));
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_TRUE(
      r.out.ends_with(StatusLine(Label::kInfo, "0 applied, 1 pending.")))
      << r.out;
  EXPECT_EQ(r.err, "");

  ASSERT_EQ(Run(with_db({"up"})).exit_code, 0);
  r = Run(with_db({"st", "--exit-code"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(kDone));

  // --json: the object alone on standard output, no [DONE] line; what
  // else the run says goes to standard error.
  r = Run({"-dbType=sqlite3", "status", "--json"}, "", "/usr/bin/quillfen",
          {{"QUILLFEN_DBNAME", "app.db"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n  \"database_type\": \"sqlite3\",\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\n}\n")) << r.out;
  EXPECT_EQ(r.err, StatusLine(Label::kInfo,
                              "Connecting to the database set by "
                              "QUILLFEN_DBNAME."));

  for (const char* twice : {"--json", "--exit-code"}) {
    r = Run(with_db({"status", twice, twice}));
    EXPECT_EQ(r.exit_code, 2);
  }
  r = Run(with_db({"status", "--verbose"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Framed(Label::kError,
                          "status takes no word but --exit-code and --json.") +
                       "\n");
}

TEST_F(DispatchTest, RunnerFailureHasNoDoneLine) {
  // No database name: the runner refuses before connecting.
  for (const char* action : {"up", "down", "redo", "status"}) {
    SCOPED_TRACE(action);
    RunResult r = Run({action});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Count(r.out + r.err, "Completed."), 0u);
  }
}

}  // namespace
}  // namespace quillfen::cli
