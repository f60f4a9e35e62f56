/*
 * Checks how a command line, an environment and a configuration file become one Settings, mostly
 * through tables of cases that are resolved one after another. A typical case writes or removes
 * quillfen.conf.json in the test's working directory, resolves, and compares fields, password,
 * notes or error. Cases share that directory, so a loop that uses the file removes the last one
 * first. The password is compared apart from the Config record, since resolution keeps it in a
 * Secret. Where the process's own dumpable state is the result, the resolution runs in a forked
 * child.
 */
#include "cli/settings.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/setting_table.h"

namespace quillfen::cli {
namespace {

using Args = std::vector<std::string>;
using Fields = std::vector<std::pair<std::string Config::*, std::string>>;

// The record resolution gives with no file and no flags.
Config BuiltInDefaults() {
  // These eight texts repeat the non-empty defaults of the setting table's rows that have a Config
  // field, so a changed default must be changed here too. The fields not set here, such as
  // StoreDirectSQL and AutoCreate, have the empty text as their default.
  Config c;
  c.DbHostname = "localhost";
  c.DbPort = "3306";
  c.DbType = "mysql";
  c.IndexPrefix = "idx";
  c.MigrationDirectory = "./";
  c.MigrationFileExtension = "qlfen";
  c.MigrationOutputFormat = "json";
  c.MigrationTableName = "schema_migrations";
  return c;
}

// The resolved value of `field`, the password (which the settings keep
// apart from the record) included.
std::string Resolved(const Settings& s, std::string Config::*field) {
  // A password from a URL, a variable or the prompt goes straight into s.password, so reading the
  // record's field would miss it. Naming &Config::DbPassword lets a case list the password beside
  // the ordinary fields.
  if (field == &Config::DbPassword) return std::string(s.password.view());
  return s.config.*field;
}

// Fills the three server fields, the password and the database name, so that a case can show which
// of them -dbType=sqlite3 clears and that DbName survives. It names no DbType, so without a flag
// or a variable the type is the default, mysql.
const char kFileWithServer[] =
    R"({"DbHostname": "db.example", "DbPort": "5432", "DbUsername": "app",)"
    R"( "DbPassword": "s3cret", "DbName": "shop"})";

// A flag given with a value wins, its default value too.
TEST(ResolveValueTest, FlagWinsWhenSet) {
  // The cases cover each step of the fallback. In {"file", "d", "d", "d"} the overwriting value
  // equals the default and must still beat the original; a comparison with the default in place of
  // the test for empty would give "file" here.
  struct Case {
    const char* original;
    const char* overwrite;
    const char* def;
    const char* want;
  } cases[] = {
      {"", "", "d", "d"},      {"file", "", "d", "file"},
      {"file", "d", "d", "d"}, {"file", "flag", "d", "flag"},
      {"", "d", "d", "d"},     {"", "flag", "", "flag"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveValue(c.original, c.overwrite, c.def), c.want)
        << c.original << "|" << c.overwrite << "|" << c.def;
  }
}

TEST(ResolveValueTest, MigDirNormalisation) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"out", "out/"},
      {"migrations/", "migrations/"},
      {"./", "./"},
      {"/var/db/migrations/", "/var/db/migrations/"},
      {"/var/db//", "/var/db/"},
      {"/", "/"},
      {"///", "/"},
      {"", ""},
      {"a\\b\\", "a\\b\\/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseMigDir(c.in), c.want) << c.in;
}

// Adds nothing to its base, which supplies the members dir_ and console_. The tests write the
// configuration file through dir_ and remove it by its relative name, so they depend on the
// working directory being the one dir_ writes to.
class SettingsTest : public WorkingDirTest {};

// Compares the complete Config record and not just the fields a case names, so a row that writes a
// field it should leave alone fails here. A case therefore lists its differences from
// BuiltInDefaults, and an empty list means that the flags led back to the defaults, as -port=3306
// does over the file's 5432.
TEST_F(SettingsTest, ResolutionCases) {
  struct Case {
    const char* name;
    const char* json_file;  // nullptr: no file
    Args args;
    Fields want;  // differences from the built-in defaults
    Args argArray;
  } cases[] = {
      {"no file, no flags", nullptr, {}, {}, {}},
      {"flag at its default wins over the file's port",
       R"({"DbPort": "5432"})",
       {"-port=3306"},
       {},
       {}},
      {"other flag value wins",
       R"({"DbPort": "5432"})",
       {"-port=5433"},
       {{&Config::DbPort, "5433"}},
       {}},
      {"file values are not lower-cased",
       R"({"MigrationOutputFormat": "XML", "MigrationTableName": "Hist"})",
       {},
       {{&Config::MigrationOutputFormat, "XML"},
        {&Config::MigrationTableName, "Hist"}},
       {}},
      {"flag values are lower-cased",
       nullptr,
       {"-migOutput=XML", "-migTableName=My_Hist"},
       {{&Config::MigrationOutputFormat, "xml"},
        {&Config::MigrationTableName, "my_hist"}},
       {}},
      {"migDir gets one slash",
       nullptr,
       {"-migDir=out"},
       {{&Config::MigrationDirectory, "out/"}},
       {}},
      {"absolute migDir stays absolute",
       nullptr,
       {"-migDir=/var/db/"},
       {{&Config::MigrationDirectory, "/var/db/"}},
       {}},
      {"migDir ./ wins over the file's directory",
       R"({"MigrationDirectory": "db/mig"})",
       {"-migDir=./"},
       {},
       {}},
      {"empty migDir counts as not given",
       R"({"MigrationDirectory": "db/"})",
       {"-migDir="},
       {{&Config::MigrationDirectory, "db/"}},
       {}},
      {"empty flag counts as not given",
       R"({"DbUsername": "app"})",
       {"-u="},
       {{&Config::DbUsername, "app"}},
       {}},
      {"other flags taken as given",
       nullptr,
       {"-autoAddColumns= id:int  created:datetime", "-indexSuffix=_IX"},
       {{&Config::AutoAddColumns, " id:int  created:datetime"},
        {&Config::IndexSuffix, "_IX"}},
       {}},
      {"storeDirectSQL switches on",
       R"({"StoreDirectSQL": "yes"})",
       {"-storeDirectSQL"},
       {{&Config::StoreDirectSQL, "true"}},
       {}},
      {"storeDirectSQL not given keeps the file's text",
       R"({"StoreDirectSQL": "yes"})",
       {},
       {{&Config::StoreDirectSQL, "yes"}},
       {}},
      {"storeDirectSQL given off switches the file's off",
       R"({"StoreDirectSQL": "true"})",
       {"-storeDirectSQL=false"},
       {},
       {}},
      {"sqlite3 flag clears server settings",
       kFileWithServer,
       {"-dbType=sqlite3"},
       {{&Config::DbHostname, ""},
        {&Config::DbPort, ""},
        {&Config::DbUsername, ""},
        {&Config::DbPassword, ""},
        {&Config::DbName, "shop"},
        {&Config::DbType, "sqlite3"}},
       {}},
      {"sqlite3 from the file clears nothing",
       R"({"DbType": "sqlite3", "DbUsername": "app", "DbPassword": "pw"})",
       {},
       {{&Config::DbType, "sqlite3"},
        {&Config::DbUsername, "app"},
        {&Config::DbPassword, "pw"}},
       {}},
      {"every SQLite word on the flag clears them",
       kFileWithServer,
       {"-dbType=SQLite"},
       {{&Config::DbHostname, ""},
        {&Config::DbPort, ""},
        {&Config::DbUsername, ""},
        {&Config::DbPassword, ""},
        {&Config::DbName, "shop"},
        {&Config::DbType, "sqlite3"}},
       {}},
      {"an empty dbType flag is not given",
       R"({"DbType": "postgres", "DbUsername": "app"})",
       {"-dbType="},
       {{&Config::DbType, "postgres"}, {&Config::DbUsername, "app"}},
       {}},
      {"a flag after the action is positional",
       nullptr,
       {"up", "-d", "shop"},
       {},
       {"up", "-d", "shop"}},
      {"flags before the action",
       nullptr,
       {"-d", "shop", "--u", "me", "down", "2"},
       {{&Config::DbName, "shop"}, {&Config::DbUsername, "me"}},
       {"down", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left its file behind, and a case whose json_file is null has to
    // run without one. The result is ignored because there may be nothing to remove.
    std::remove("quillfen.conf.json");
    if (c.json_file != nullptr) dir_.Write("quillfen.conf.json", c.json_file);
    Result<Settings> s = Resolve(c.args);
    ASSERT_TRUE(s.ok()) << s.status().message();
    // Built afresh for each case, so the differences of one case do not carry over into the next.
    Config want = BuiltInDefaults();
    std::string password;
    // Both arms of the conditional are std::string lvalues, so the assignment goes to the one
    // chosen. For {&Config::DbPassword, "pw"} the local password becomes "pw" and want.DbPassword
    // stays empty, which is what the resolved record must hold.
    for (const auto& [field, value] : c.want) {
      (field == &Config::DbPassword ? password : want.*field) = value;
    }
    EXPECT_EQ(s->config, want);
    // When a case lists no password the expected one is empty, so a password turning up from
    // nowhere fails as well.
    EXPECT_EQ(s->password.view(), password);
    EXPECT_EQ(s->argArray, c.argArray);
    EXPECT_FALSE(s->banner_only);
    // No case here passes -p or -version, so neither the prompt nor the banner may be printed.
    EXPECT_EQ(console_.out(), "");
  }
}

// Lists of servers are PostgreSQL's, with one port for all or one each.
TEST_F(SettingsTest, ServerLists) {
  // The first case gives two hosts and no port: the single default port serves both. The reverse,
  // one host with two ports, is refused. The last case passes although MySQL would refuse its
  // list, because -dbType=sqlite3 makes ClearServerSettings empty the host before CheckServerLists
  // looks at it.
  struct Case {
    std::vector<std::string> args;
    std::string refusal;  // "" when accepted
  } cases[] = {
      {{"-dbType=postgres", "-h", "a,b", "status"}, ""},
      {{"-dbType=postgres", "-h", "a,b", "-port", "5432,5433", "status"}, ""},
      {{"-dbType=postgres", "-h", "a", "-port", "5432,5433", "status"},
       "-port lists 2 ports for 1 hosts: give one port for all, or one per "
       "host."},
      {{"-dbType=postgres", "-h", "a,,b", "status"},
       "a list of hosts or ports has an empty entry: \"a,,b\""},
      {{"-dbType=postgres", "-h", "a,b", "-port", "5432,", "status"},
       "a list of hosts or ports has an empty entry: \"5432,\""},
      {{"-h", "a,b", "status"},
       "lists of hosts or ports (-h a,b -port 5432,5433) are for PostgreSQL "
       "only: MySQL connects to one server."},
      {{"-dbType=sqlite3", "-d", "x.db", "-h", "a,b", "status"}, ""},
  };
  for (const Case& c : cases) {
    // The cases have no name, so the joined arguments tell a failure's case apart.
    std::string words;
    for (const std::string& a : c.args) words += a + " ";
    SCOPED_TRACE(words);
    Result<Settings> s = Resolve(c.args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(s.ok()) << s.status().message();
    } else {
      // The kind is kUsage even though the lists came from flags: the check runs in Complete,
      // after the table, on the resolved values and not on a flag's text.
      EXPECT_EQ(s.status().kind(), ErrorKind::kUsage);
      EXPECT_EQ(s.status().message(), c.refusal);
    }
  }
}

// Each database word, from each source, is parsed once into the type and
// spelt the setting's own way; another word is wrong usage naming where it
// came from.
TEST_F(SettingsTest, DatabaseTypeWords) {
  // The words differ in case and spelling on purpose, and the sources vary as well, since the
  // row's one parser has to treat a flag, a variable and the file's text alike.
  struct Case {
    const char* name;
    Args args;
    Environment env;
    const char* file;  // quillfen.conf.json, or nullptr
    DbType want;
  } good[] = {
      {"default", {}, {}, nullptr, DbType::kMySQL},
      {"MariaDB flag", {"-dbType=MariaDB"}, {}, nullptr, DbType::kMySQL},
      {"pg flag", {"-dbType=pg"}, {}, nullptr, DbType::kPostgres},
      {"POSTGRES variable",
       {},
       {{"QUILLFEN_DBTYPE", "POSTGRES"}},
       nullptr,
       DbType::kPostgres},
      {"PostgreSQL in the file",
       {},
       {},
       R"({"DbType": "PostgreSQL"})",
       DbType::kPostgres},
      {"sqlite in the file",
       {},
       {},
       R"({"DbType": "sqlite"})",
       DbType::kSQLite},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    // The action goes last, because flags are read only up to the first positional argument.
    Args args = c.args;
    args.push_back("up");
    Result<Settings> s = Resolve(args, "", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    EXPECT_EQ(s->db_type, c.want);
    // The record must hold the type's own name and not the word that was given: "MariaDB" is
    // stored as mysql, "pg" as postgres and "sqlite" as sqlite3. Code that compares config.DbType
    // as text relies on this.
    EXPECT_EQ(s->config.DbType, DbTypeName(c.want));
  }

  // The tail of the message is the same for the three sources; what stands before it names the
  // source, and after a flag's error the usage listing follows.
  const std::string expected =
      ": mysql, mariadb, postgres, postgresql, pg, sqlite3 or sqlite expected";
  // The kind follows the source. A bad flag is kFlags, while a variable or the file gives kUsage,
  // the latter naming both the setting and the file. The actions used are ones like "create conf"
  // that need no connection, so the word is checked whatever the run is about to do.
  struct Bad {
    const char* name;
    Args args;
    Environment env;
    const char* file;
    ErrorKind kind;
    std::string message;
  } bad[] = {
      {"flag",
       {"-dbType=postgresq", "list", "dt"},
       {},
       nullptr,
       ErrorKind::kFlags,
       "invalid value \"postgresq\" for -dbType" + expected + "\n" +
           UsageListing("quillfen")},
      {"variable",
       {"add", "sql"},
       {{"QUILLFEN_DBTYPE", "oracle"}},
       nullptr,
       ErrorKind::kUsage,
       "invalid value \"oracle\" for QUILLFEN_DBTYPE" + expected},
      {"file",
       {"create", "conf"},
       {},
       R"({"DbType": "pgsql"})",
       ErrorKind::kUsage,
       "invalid value \"pgsql\" for DbType in quillfen.conf.json" + expected},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    Result<Settings> s = Resolve(c.args, "", c.env);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().kind(), c.kind);
    // Compared in full and not by a part, so that a listing added to the variable's or the file's
    // message would be noticed.
    EXPECT_EQ(s.status().message(), c.message);
  }
}

// Only the flag clears the server settings, as sqlite3 always did.
TEST_F(SettingsTest, SqliteFromTheEnvironmentClearsNothing) {
  // ClearServerSettings goes by the flag alone. Here the variable makes the type SQLite, yet the
  // host and the user of the file must still be in the record.
  dir_.Write("quillfen.conf.json", kFileWithServer);
  Result<Settings> s = Resolve({"up"}, "", {{"QUILLFEN_DBTYPE", "SQLite"}});
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->db_type, DbType::kSQLite);
  EXPECT_EQ(s->config.DbHostname, "db.example");
  EXPECT_EQ(s->config.DbUsername, "app");
}

// The input holds a second line and a password with a space in it. The result "pa ss" shows that
// the line is not cut at the space, that its end is dropped, and that "next" is not taken in.
TEST_F(SettingsTest, PasswordPromptReadsOneLine) {
  Result<Settings> s = Resolve({"-p", "list", "dt"}, "pa ss\nnext\n");
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->password.view(), "pa ss");
  EXPECT_EQ(console_.out(), "Enter DB Password : ");
  EXPECT_EQ(s->argArray, (Args{"list", "dt"}));
}

// With -p the file's password is not consulted, so "new" replaces "old". In the second run the
// file is still there: the prompt comes before the table is resolved, so the password is asked for
// first and dropped afterwards by ClearServerSettings, and "old" must not come back in its place.
TEST_F(SettingsTest, PromptedPasswordReplacesTheFilesAndSqliteDiscardsIt) {
  dir_.Write("quillfen.conf.json", R"({"DbPassword": "old"})");
  Result<Settings> s = Resolve({"-p", "up"}, "new\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->password.view(), "new");
  s = Resolve({"-p", "-dbType=sqlite3", "up"}, "new\n");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->password.view(), "");
  // One prompt after two prompted runs: the console's text is that of the last Resolve, not the
  // sum of both.
  EXPECT_EQ(console_.out(), "Enter DB Password : ");
}

// While the process holds a password no core file may carry it, whatever
// the password's source; for PostgreSQL that includes what libpq reads
// itself when it connects. Each case resolves in a child, so the test
// process keeps its own setting.
TEST_F(SettingsTest, HoldingAPasswordMakesTheProcessUndumpable) {
  // A home without .pgpass, and one with it.
  const std::string bare_home = dir_.File("bare");
  const std::string pgpass_home = dir_.File("home");
  // This home gets a file that is not .pgpass. The PostgreSQL cases name one of the two homes, so
  // the home of whoever runs the tests cannot decide the result.
  dir_.Write("bare/.keep", "");
  dir_.Write("home/.pgpass", "*:*:*:*:pw\n");
  // The type has to be postgres for the client library's own sources to count; the case that gives
  // PGPASSWORD to a MySQL run expects 1 for that reason.
  const Args pg = {"-dbType=postgres", "up"};
  // dumpable is the value PR_GET_DUMPABLE must return after the settings are resolved: 0 when a
  // password is held or may be read later, 1 when none is in play. PGPASSFILE and PGSERVICE give 0
  // by being set, without a password having been seen.
  struct Case {
    const char* name;
    Args args;
    const char* file;  // quillfen.conf.json, or nullptr
    Environment env;
    int dumpable;
  } cases[] = {
      {"prompted", {"-p", "up"}, nullptr, {}, 0},
      {"from the file", {"up"}, R"({"DbPassword": "pw"})", {}, 0},
      {"from a URL",
       {"up"},
       nullptr,
       {{"DATABASE_URL", "mysql://u:pw@db/x"}},
       0},
      {"from QUILLFEN_PASSWORD",
       {"up"},
       nullptr,
       {{"QUILLFEN_PASSWORD", "pw"}},
       0},
      {"MYSQL_PWD", {"up"}, nullptr, {{"MYSQL_PWD", "pw"}}, 0},
      {"PGPASSWORD",
       pg,
       nullptr,
       {{"PGPASSWORD", "pw"}, {"HOME", bare_home}},
       0},
      {"PGPASSFILE",
       pg,
       nullptr,
       {{"PGPASSFILE", "/etc/pg.pass"}, {"HOME", bare_home}},
       0},
      {"a service that may hold one",
       pg,
       nullptr,
       {{"PGSERVICE", "shop"}, {"HOME", bare_home}},
       0},
      {"~/.pgpass", pg, nullptr, {{"HOME", pgpass_home}}, 0},
      {"no PostgreSQL password anywhere",
       pg,
       nullptr,
       {{"HOME", bare_home}},
       1},
      {"PGPASSWORD means nothing to MySQL",
       {"up"},
       nullptr,
       {{"PGPASSWORD", "pw"}, {"HOME", pgpass_home}},
       1},
      {"none", {"up"}, nullptr, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    // The dumpable flag belongs to the process, so once one case had cleared it a later case
    // expecting 1 could not be told apart. A child per case keeps the effect out of the parent.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Earlier tests of this process may have made it undumpable already.
      prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      // The input is there for the prompted case; the others do not ask for a password and leave
      // it unread.
      Result<Settings> s = Resolve(c.args, "pw\n", c.env);
      // The exit status carries the answer to the parent: the dumpable flag, or 99 when the
      // settings did not resolve, a value no case expects. _exit ends the child at once, so it
      // neither runs the parent's exit handlers nor goes on with the remaining tests.
      _exit(s.ok() ? prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) : 99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so one killed by a signal
    // has to fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.dumpable);
  }
}

// The input is at its end before a line was read. That must be the error kNoPassword and not an
// empty password, with which the run would go on to connect.
TEST_F(SettingsTest, PasswordThatCannotBeReadIsAUsageError) {
  Result<Settings> s = Resolve({"-p", "up"}, "");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().kind(), ErrorKind::kNoPassword);
}

TEST_F(SettingsTest, VersionBanner) {
  // The banner is spelt out here and not taken from VersionBanner, so a change of the version has
  // to be made in this line as well.
  const std::string banner = StatusLine(Label::kInfo, "quillfen version 0.4");
  // Alone: banner only, and no prompt even with -p.
  Result<Settings> s = Resolve({"-p", "-version"}, "pw\n");
  ASSERT_TRUE(s.ok());
  // initializeDefaults returns right after printing the banner when there is no positional
  // argument, before ResolveForAction could prompt. The "pw" in the input therefore stays unread,
  // and the output is the banner alone.
  EXPECT_TRUE(s->banner_only);
  EXPECT_EQ(console_.out(), banner);
  // With an action the run goes on, prompt included.
  s = Resolve({"-version", "-p", "up"}, "pw\n");
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->banner_only);
  // The order is part of the check: the banner is printed while the flags are handled, the prompt
  // only when the settings for the action are resolved.
  EXPECT_EQ(console_.out(), banner + "Enter DB Password : ");
  EXPECT_EQ(s->password.view(), "pw");
}

TEST_F(SettingsTest, ConfigurationFileIsReadBeforeFlags) {
  // A broken file stops the run even when the flags are wrong too.
  dir_.Write("quillfen.conf.json", "{");
  // The flags are parsed first, but their error is held back until the configuration file has been
  // read. With both wrong, the file's kConfigFile must come out and not kFlags.
  Result<Settings> s = Resolve({"-nope"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().kind(), ErrorKind::kConfigFile);
  EXPECT_NE(s.status().message().find("quillfen.conf.json"), std::string::npos);
}

// Walks the two options through default, flag and explicit off. Zero is a valid timeout and must
// not be mistaken for "not given"; the empty text is what counts as that, and it brings the
// default of 60 back.
TEST_F(SettingsTest, LockTimeoutAndNoTransaction) {
  Result<Settings> s = Resolve({"up"});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(60));
  EXPECT_FALSE(s->no_transaction);
  s = Resolve({"-lockTimeout=0", "-noTransaction", "up"});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(0));
  EXPECT_TRUE(s->no_transaction);
  s = Resolve({"-lockTimeout", "900", "-noTransaction=false", "up"});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(900));
  EXPECT_FALSE(s->no_transaction);
  s = Resolve({"-lockTimeout=", "up"});  // the empty text: not given
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(60));

  // Each value breaks the rule of one to nine digits in its own way: a sign, a fraction, a unit, a
  // leading space, and ten digits. A lenient number parser would accept some of these, such as
  // "10s" as 10.
  for (const char* bad : {"-1", "1.5", "10s", " 5", "1234567890"}) {
    SCOPED_TRACE(bad);
    s = Resolve({std::string("-lockTimeout=") + bad, "up"});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().kind(), ErrorKind::kFlags);
    // The whole message is compared, so the usage listing has to follow the reason, built with the
    // same program name that Resolve passes as argument 0.
    EXPECT_EQ(s.status().message(),
              "invalid value \"" + std::string(bad) +
                  "\" for -lockTimeout: a whole number of seconds expected\n" +
                  UsageListing("quillfen"));
  }
}

}  // namespace
}  // namespace quillfen::cli

namespace quillfen::cli {
namespace {

// Where settings come from when the command line does not give them:
// -url, QUILLFEN_<SETTING>, QUILLFEN_URL, DATABASE_URL, the file, in that
// order, an empty variable counting as not set; a flag still wins.
TEST_F(SettingsTest, EnvironmentAndUrlsInTheirOrder) {
  // Chosen so that a field taken from it can be recognised. The port 5433 is not the standard one,
  // and pw%21 has to arrive decoded as "pw!". The two TLS parameters must end up in SslMode and
  // SslRootCert.
  const std::string pg =
      "postgres://app:pw%21@db:5433/shop?sslmode=require&sslrootcert=ca.pem";
  // Unlike in ResolutionCases, want names just the fields to look at and the rest go unchecked. An
  // empty text in it is a real expectation: with QUILLFEN_URL set, the password of DATABASE_URL
  // must not slip in.
  struct Case {
    const char* name;
    Args args;
    Environment env;
    const char* file;  // quillfen.conf.json, or nullptr
    Fields want;
    const char* note;
  } cases[] = {
      {"DATABASE_URL alone",
       {"up"},
       {{"DATABASE_URL", pg}},
       nullptr,
       {{&Config::DbType, "postgres"},
        {&Config::DbHostname, "db"},
        {&Config::DbPort, "5433"},
        {&Config::DbUsername, "app"},
        {&Config::DbPassword, "pw!"},
        {&Config::DbName, "shop"},
        {&Config::SslMode, "require"},
        {&Config::SslRootCert, "ca.pem"}},
       "Connecting to the database set by DATABASE_URL."},
      {"QUILLFEN_URL before DATABASE_URL",
       {"up"},
       {{"DATABASE_URL", pg}, {"QUILLFEN_URL", "mysql://u@h/other"}},
       nullptr,
       {{&Config::DbType, "mysql"},
        {&Config::DbName, "other"},
        {&Config::DbPassword, ""}},
       "Connecting to the database set by QUILLFEN_URL."},
      {"a setting's variable before QUILLFEN_URL, after -url",
       {"-url=sqlite:app.db", "up"},
       {{"QUILLFEN_URL", pg},
        {"QUILLFEN_DBNAME", "env.db"},
        {"QUILLFEN_DBTYPE", "postgres"}},
       nullptr,
       {{&Config::DbType, "sqlite3"}, {&Config::DbName, "app.db"}},
       "Connecting to the database set by -url."},
      {"QUILLFEN_DBNAME before the URL's name",
       {"up"},
       {{"DATABASE_URL", pg}, {"QUILLFEN_DBNAME", "env_db"}},
       nullptr,
       {{&Config::DbName, "env_db"}, {&Config::DbHostname, "db"}},
       "Connecting to the database set by DATABASE_URL and "
       "QUILLFEN_DBNAME."},
      {"a flag wins, the file loses",
       {"-d", "flag_db", "up"},
       {{"QUILLFEN_DBNAME", "env_db"}, {"QUILLFEN_DBHOSTNAME", "env_host"}},
       R"({"DbName": "file_db", "DbHostname": "file_host", "DbPort": "1"})",
       {{&Config::DbName, "flag_db"},
        {&Config::DbHostname, "env_host"},
        {&Config::DbPort, "1"}},
       "Connecting to the database set by QUILLFEN_DBHOSTNAME."},
      {"empty variables count as not set",
       {"up"},
       {{"DATABASE_URL", ""}, {"QUILLFEN_DBNAME", ""}},
       R"({"DbName": "file_db"})",
       {{&Config::DbName, "file_db"}, {&Config::DbType, "mysql"}},
       ""},
      {"variables read as their flags are",
       {"up"},
       {{"QUILLFEN_MIGRATIONDIRECTORY", "db/migrations"},
        {"QUILLFEN_MIGRATIONTABLENAME", "App_Versions"},
        {"QUILLFEN_SSLMODE", "verify-full"}},
       nullptr,
       {{&Config::MigrationDirectory, "db/migrations/"},
        {&Config::MigrationTableName, "app_versions"},
        {&Config::SslMode, "verify-full"}},
       ""},
      {"the password: the URL's, then QUILLFEN_PASSWORD, then the file",
       {"up"},
       {{"QUILLFEN_PASSWORD", "env_pw"}, {"QUILLFEN_DBPASSWORD", "other"}},
       R"({"DbPassword": "file_pw"})",
       {{&Config::DbPassword, "env_pw"}},
       ""},
      {"QUILLFEN_DBPASSWORD means the same",
       {"up"},
       {{"QUILLFEN_DBPASSWORD", "env_pw"}},
       R"({"DbPassword": "file_pw"})",
       {{&Config::DbPassword, "env_pw"}},
       ""},
      {"the prompt before every other source",
       {"-p", "up"},
       {{"DATABASE_URL", pg}, {"QUILLFEN_PASSWORD", "env_pw"}},
       nullptr,
       {{&Config::DbPassword, "typed"}},
       "Connecting to the database set by DATABASE_URL."},
      {"the schema: the flag, the variable, the file",
       {"-schema=Flag Schema", "up"},
       {{"QUILLFEN_SCHEMA", "env"}},
       R"({"Schema": "file"})",
       {{&Config::Schema, "Flag Schema"}},
       ""},
      {"the schema's variable before the file, as typed",
       {"up"},
       {{"QUILLFEN_SCHEMA", "Env_Schema"}},
       R"({"Schema": "file"})",
       {{&Config::Schema, "Env_Schema"}},
       ""},
      {"the schema of the file",
       {"up"},
       {},
       R"({"Schema": "file"})",
       {{&Config::Schema, "file"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    // Given to every case, but read by the one with -p, where "typed" has to beat both the URL's
    // password and QUILLFEN_PASSWORD.
    Result<Settings> s = Resolve(c.args, "typed\n", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    for (const auto& [field, value] : c.want) {
      // Goes through Resolved so that a case can name DbPassword like any other field.
      EXPECT_EQ(Resolved(*s, field), value);
    }
    // The note names sources in the order of the table's rows: host, name, type. With DATABASE_URL
    // and QUILLFEN_DBNAME these are DATABASE_URL, QUILLFEN_DBNAME, DATABASE_URL; the repeated one
    // is dropped and the two others are joined by "and". Flags, the file and defaults add nothing,
    // so a run set up by those alone has the empty note.
    EXPECT_EQ(s->target_note, c.note);
    // One case does pass -url, but that URL holds no password, so the warning about the process
    // list must not appear.
    EXPECT_EQ(console_.err(), "");
  }
}

// These settings are asked from their variables; the first three have no name in the configuration
// file. A variable's "1" for StoreDirectSQL is stored as "true", the text the flag would give, and
// not as typed.
TEST_F(SettingsTest, FlagsWithoutASettingFromTheEnvironment) {
  Result<Settings> s = Resolve({"up"}, "",
                               {{"QUILLFEN_LOCKTIMEOUT", "5"},
                                {"QUILLFEN_WAITTIMEOUT", "30"},
                                {"QUILLFEN_NOTRANSACTION", "true"},
                                {"QUILLFEN_STOREDIRECTSQL", "1"}});
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(5));
  EXPECT_EQ(s->wait_timeout, std::chrono::seconds(30));
  EXPECT_TRUE(s->no_transaction);
  EXPECT_EQ(s->config.StoreDirectSQL, "true");
  // The flag wins over the variable.
  s = Resolve({"-lockTimeout=9", "-waitTimeout=2", "up"}, "",
              {{"QUILLFEN_LOCKTIMEOUT", "5"}, {"QUILLFEN_WAITTIMEOUT", "30"}});
  ASSERT_TRUE(s.ok());
  // Both variables are still set in this run, so 9 and 2 can come only from the flags.
  EXPECT_EQ(s->lock_timeout, std::chrono::seconds(9));
  EXPECT_EQ(s->wait_timeout, std::chrono::seconds(2));
}

// -autoCreate and -quiet are on/off flags; -autoCreate also has the
// setting AutoCreate, which "create conf" keeps.
TEST_F(SettingsTest, AutoCreateAndQuiet) {
  struct Case {
    const char* name;
    const char* file;  // quillfen.conf.json, or nullptr
    Args args;
    Environment env;
    bool auto_create;
    // Has three states, unlike auto_create: "" when no source spoke, "true" or "false" when one
    // did. A flag or variable given as false must leave "false" here, so that "create conf" can
    // tell a decision from silence.
    const char* kept;  // config.AutoCreate
    bool quiet;
  } cases[] = {
      {"off by default", nullptr, {"up"}, {}, false, "", false},
      {"flags",
       nullptr,
       {"-autoCreate", "-quiet", "up"},
       {},
       true,
       "true",
       true},
      {"variables",
       nullptr,
       {"up"},
       {{"QUILLFEN_AUTOCREATE", "1"}, {"QUILLFEN_QUIET", "true"}},
       true,
       "true",
       true},
      {"the file",
       R"({"AutoCreate": "true"})",
       {"up"},
       {},
       true,
       "true",
       false},
      {"the variable over the file",
       R"({"AutoCreate": "true"})",
       {"up"},
       {{"QUILLFEN_AUTOCREATE", "false"}},
       false,
       "false",
       false},
      {"a flag given false over the variable and the file",
       R"({"AutoCreate": "true"})",
       {"-autoCreate=false", "up"},
       {{"QUILLFEN_AUTOCREATE", "true"}},
       false,
       "false",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    Result<Settings> s = Resolve(c.args, "", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    EXPECT_EQ(s->auto_create, c.auto_create);
    EXPECT_EQ(s->config.AutoCreate, c.kept);
    EXPECT_EQ(s->quiet, c.quiet);
  }

  // An on/off word that the file may not use. The value is judged when its row is parsed, yet the
  // error is kConfigFile and names the file and the setting, as the mistake is in the file.
  dir_.Write("quillfen.conf.json", R"({"AutoCreate": "yes"})");
  Result<Settings> s = Resolve({"up"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().kind(), ErrorKind::kConfigFile);
  EXPECT_EQ(s.status().message(),
            "configuration file unusable: quillfen.conf.json: AutoCreate is "
            "\"yes\": true or false expected");
  std::remove("quillfen.conf.json");
  s = Resolve({"up"}, "", {{"QUILLFEN_AUTOCREATE", "sometimes"}});
  ASSERT_FALSE(s.ok());
  // The same kind of mistake in a variable is wrong usage instead, because there is no file to
  // blame.
  EXPECT_EQ(s.status().kind(), ErrorKind::kUsage);
}

// The kinds are not uniform, and the table pins that. A wait that is no number gives kFlags and
// names -waitTimeout even when a variable held it, since SecondsOf words it as the flag's error; a
// bad on/off variable gives kUsage and names the variable; a bad TLS mode gives kUsage even from a
// flag.
TEST_F(SettingsTest, BadUrlsModesAndValuesAreWrongUsage) {
  struct Case {
    const char* name;
    Args args;
    Environment env;
    ErrorKind kind;
    const char* text;
  } cases[] = {
      {"a bad URL, named by where it came from",
       {"up"},
       {{"QUILLFEN_URL", "postgres://u:hunter22@db:99999/x"}},
       ErrorKind::kUsage,
       "QUILLFEN_URL: invalid database URL \"postgres://u:****@db:99999/x\""},
      {"an unknown scheme in -url",
       {"-url", "redis://db", "up"},
       {},
       ErrorKind::kUsage,
       "-url: invalid database URL \"redis://db\": unknown scheme"},
      {"an unknown TLS mode",
       {"-sslMode=maybe", "up"},
       {},
       ErrorKind::kUsage,
       "invalid TLS mode \"maybe\""},
      {"a wait that is no number",
       {"up"},
       {{"QUILLFEN_WAITTIMEOUT", "soon"}},
       ErrorKind::kFlags,
       "invalid value \"soon\" for -waitTimeout"},
      {"an on/off variable that is neither",
       {"up"},
       {{"QUILLFEN_NOTRANSACTION", "maybe"}},
       ErrorKind::kUsage,
       "invalid value \"maybe\" for QUILLFEN_NOTRANSACTION"},
  };
  // No case needs a configuration file and none is written in this test, so there is nothing to
  // remove between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Settings> s = Resolve(c.args, "", c.env);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().kind(), c.kind);
    // Looks for a part of the message, as the wait's error is followed by the whole usage listing.
    EXPECT_NE(s.status().message().find(c.text), std::string::npos)
        << s.status().message();
    // hunter22 is the password in the first case's URL. The message quotes that URL, so the
    // password must have been replaced by **** before it was put in.
    EXPECT_EQ(s.status().message().find("hunter22"), std::string::npos);
  }
}

// A password on the command line can be read in the process list.
TEST_F(SettingsTest, PasswordInUrlFlagIsWarnedAbout) {
  // The URL still works in full: the warning goes to the error stream, and the password is taken
  // and used. Only the copy in the flags is replaced by the empty text.
  Result<Settings> s = Resolve({"-url=mysql://app:pw@db/shop", "up"});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->password.view(), "pw");
  EXPECT_EQ(s->flags.Text(kFlagUrl), "");  // no copy of it is kept
  EXPECT_EQ(console_.err(),
            Framed(Label::kInfo,
                   "-url holds a password, which other users can read in the "
                   "process list: give the URL in QUILLFEN_URL or "
                   "DATABASE_URL instead.") +
                "\n");
  // The same URL from a variable gives no warning, as it is not on the command line. The empty
  // error text also shows that the first run's warning is not carried over.
  s = Resolve({"up"}, "", {{"DATABASE_URL", "mysql://app:pw@db/shop"}});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(console_.err(), "");
}

// A flag given on the command line wins over every layer below it, also
// when its value is the flag's default; given empty it counts as not given.
TEST_F(SettingsTest, AFlagGivenAtItsDefaultStillWins) {
  // In these cases the value on the command line is the default and a lower source says something
  // else. Code that took "equal to the default" for "not given" would pick the lower value and
  // fail.
  struct Case {
    const char* name;
    Args args;
    Environment env;
    const char* file;  // quillfen.conf.json, or nullptr
    // A predicate and not an expected text, because the settings checked lie partly in the Config
    // record and partly in options of other types, such as durations, enums and booleans.
    std::function<bool(const Settings&)> holds;
  } cases[] = {
      {"-port",
       {"-port=3306"},
       {},
       R"({"DbPort": "5432"})",
       [](const Settings& s) { return s.config.DbPort == "3306"; }},
      {"-dbType over the file",
       {"-dbType=mysql"},
       {},
       R"({"DbType": "postgres"})",
       [](const Settings& s) { return s.db_type == DbType::kMySQL; }},
      {"-dbType over a URL",
       {"-dbType=mysql"},
       {{"DATABASE_URL", "postgres://db/shop"}},
       nullptr,
       [](const Settings& s) { return s.db_type == DbType::kMySQL; }},
      {"-h",
       {"-h", "localhost"},
       {{"QUILLFEN_DBHOSTNAME", "db"}},
       nullptr,
       [](const Settings& s) { return s.config.DbHostname == "localhost"; }},
      {"-migDir",
       {"-migDir=./"},
       {{"QUILLFEN_MIGRATIONDIRECTORY", "db"}},
       nullptr,
       [](const Settings& s) { return s.config.MigrationDirectory == "./"; }},
      {"-migOutput",
       {"-migOutput=json"},
       {},
       R"({"MigrationOutputFormat": "xml"})",
       [](const Settings& s) {
         // Checks the parsed format and not config.MigrationOutputFormat, so the parser has to
         // have carried the flag's word over to the option.
         return s.migration_format == DocumentFormat::kJson;
       }},
      {"-migTableName",
       {"-migTableName=schema_migrations"},
       {{"QUILLFEN_MIGRATIONTABLENAME", "history"}},
       nullptr,
       [](const Settings& s) {
         return s.config.MigrationTableName == "schema_migrations";
       }},
      {"-indexPrefix and -migFileExtn",
       {"-indexPrefix=idx", "-migFileExtn=qlfen"},
       {},
       R"({"IndexPrefix": "ix", "MigrationFileExtension": "up"})",
       [](const Settings& s) {
         return s.config.IndexPrefix == "idx" &&
                s.config.MigrationFileExtension == "qlfen";
       }},
      {"-lockTimeout",
       {"-lockTimeout=60"},
       {{"QUILLFEN_LOCKTIMEOUT", "1"}},
       nullptr,
       [](const Settings& s) {
         return s.lock_timeout == std::chrono::seconds(60);
       }},
      {"-lockLease and -waitTimeout",
       {"-lockLease=600", "-waitTimeout=0"},
       {{"QUILLFEN_LOCKLEASE", "5"}, {"QUILLFEN_WAITTIMEOUT", "30"}},
       nullptr,
       [](const Settings& s) {
         return s.lock_lease == std::chrono::seconds(600) &&
                s.wait_timeout == std::chrono::seconds(0);
       }},
      {"-lockMode",
       {"-lockMode=auto"},
       {{"QUILLFEN_LOCKMODE", "table"}},
       nullptr,
       [](const Settings& s) { return s.lock_mode == LockMode::kAuto; }},
      {"on/off flags given off",
       {"-noTransaction=false", "-allowModified=false", "-strictOrder=0"},
       {{"QUILLFEN_NOTRANSACTION", "1"},
        {"QUILLFEN_ALLOWMODIFIED", "true"},
        {"QUILLFEN_STRICTORDER", "t"}},
       nullptr,
       [](const Settings& s) {
         // The flags are given off in two spellings, false and 0, and the variables on in three:
         // 1, true and t. All three options must come out off.
         return !s.no_transaction && !s.allow_modified && !s.strict_order;
       }},
      {"-storeDirectSQL=false",
       {"-storeDirectSQL=false"},
       {{"QUILLFEN_STOREDIRECTSQL", "1"}},
       R"({"StoreDirectSQL": "true"})",
       [](const Settings& s) { return s.config.StoreDirectSQL.empty(); }},
      {"-lint and -lintRows",
       {"-lint=off", "-lintRows=100000"},
       {{"QUILLFEN_LINT", "error"}, {"QUILLFEN_LINTROWS", "5"}},
       nullptr,
       [](const Settings& s) {
         return s.lint_mode == LintMode::kOff && s.lint_rows == 100000;
       }},
      {"-color",
       {"-color=always"},
       {{"QUILLFEN_COLOR", "never"}},
       nullptr,
       [](const Settings& s) { return s.colour_mode == ColourMode::kAlways; }},
      {"empty flags are not given",
       {"-u=", "-lockTimeout=", "-url=", "-color="},
       {{"QUILLFEN_DBUSERNAME", "app"},
        {"QUILLFEN_LOCKTIMEOUT", "7"},
        {"DATABASE_URL", "postgres://db/shop"},
        {"QUILLFEN_COLOR", "never"}},
       nullptr,
       [](const Settings& s) {
         // Four empty flags in one run, and each lets the source below it through. -url= must not
         // hide DATABASE_URL either, so DbName becomes "shop". The colour is chosen outside the
         // setting table and has to follow the same rule.
         return s.config.DbUsername == "app" &&
                s.lock_timeout == std::chrono::seconds(7) &&
                s.config.DbName == "shop" &&
                s.colour_mode == ColourMode::kNever;
       }},
      // Below the flags the variable still stands over the file.
      {"QUILLFEN_STOREDIRECTSQL=0 over the file",
       {},
       {{"QUILLFEN_STOREDIRECTSQL", "0"}},
       R"({"StoreDirectSQL": "true"})",
       [](const Settings& s) { return s.config.StoreDirectSQL.empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    Args args = c.args;
    // Flags after the action would be positional arguments, so the action is appended behind the
    // case's own.
    args.push_back("up");
    Result<Settings> s = Resolve(args, "", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    EXPECT_TRUE(c.holds(*s));
  }
}

// A port is given by any source but the built-in default, which is
// MySQL's: without one a connection goes to the database's standard port,
// with one to that port, 3306 on PostgreSQL too.
TEST_F(SettingsTest, APortIsGivenByEverySourceButTheDefault) {
  // port_given is what tells a port somebody chose from the built-in 3306, as the record shows the
  // same text in both situations.
  struct Case {
    const char* name;
    Args args;
    Environment env;
    const char* file;  // quillfen.conf.json, or nullptr
    bool given;
  } cases[] = {
      {"none", {}, {}, nullptr, false},
      {"-port at the default", {"-port=3306"}, {}, nullptr, true},
      {"-port given empty", {"-port="}, {}, nullptr, false},
      {"the file's", {}, {}, R"({"DbPort": "3306"})", true},
      {"QUILLFEN_DBPORT", {}, {{"QUILLFEN_DBPORT", "3306"}}, nullptr, true},
      {"a URL's",
       {},
       {{"DATABASE_URL", "postgres://db:3306/x"}},
       nullptr,
       true},
      {"a URL without one",
       {},
       {{"DATABASE_URL", "postgres://db/x"}},
       nullptr,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    Args args = c.args;
    // Put at the front so that it is read as a flag. PostgreSQL is chosen because 3306 is not its
    // standard port, so a default taken for a chosen port would send the connection to the wrong
    // place.
    args.insert(args.begin(), "-dbType=postgres");
    args.push_back("up");
    Result<Settings> s = Resolve(args, "", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    // 3306 in every case, the ones without a given port included: resolution fills in the default
    // whatever the database type is.
    EXPECT_EQ(s->config.DbPort, "3306");
    EXPECT_EQ(s->port_given, c.given);
    // ConnectionConfig passes a chosen port on and empties the default one, which leaves the
    // standard port to the database's side.
    EXPECT_EQ(ConnectionConfig(*s).DbPort, c.given ? "3306" : "");
  }
}

// A URL's password goes only to the URL's own server: a flag or a variable
// above the URL that names another host or port keeps it back (the next
// source counts instead), the file below the URL never does.
TEST_F(SettingsTest, AUrlsPasswordGoesOnlyToItsServer) {
  // Names no port, so its server is the host db at PostgreSQL's standard port. That is why
  // -port=5432 below still counts as the URL's own server, while -port=6543 does not.
  const std::string pg = "postgres://app:url_pw@db/shop";
  // password is what the run ends up with, "" when the URL's is held back and no other source has
  // one. In the -h case the next source, QUILLFEN_PASSWORD, steps in and the note is still given,
  // so nobody wonders why the URL's password was passed over.
  struct Case {
    const char* name;
    Args args;
    Environment env;
    const char* file;
    const char* password;
    const char* note;  // "" for none
  } cases[] = {
      {"nothing overrides", {}, {{"DATABASE_URL", pg}}, nullptr, "url_pw", ""},
      {"-h names another host",
       {"-h", "evil.example"},
       {{"DATABASE_URL", pg}, {"QUILLFEN_PASSWORD", "env_pw"}},
       nullptr,
       "env_pw",
       "The password of DATABASE_URL is not used: -h sets another host than "
       "the URL's."},
      {"-port names another port",
       {"-port=6543"},
       {{"DATABASE_URL", pg}},
       nullptr,
       "",
       "The password of DATABASE_URL is not used: -port sets another port "
       "than the URL's."},
      {"a variable above the URL",
       {},
       {{"DATABASE_URL", pg}, {"QUILLFEN_DBHOSTNAME", "other"}},
       nullptr,
       "",
       "The password of DATABASE_URL is not used: QUILLFEN_DBHOSTNAME sets "
       "another host than the URL's."},
      {"flags naming the URL's own server",
       {"-h", "db", "-port=5432"},
       {{"DATABASE_URL", pg}},
       nullptr,
       "url_pw",
       ""},
      {"-url stands above the variables",
       {"-url=" + pg},
       {{"QUILLFEN_DBPORT", "6543"}},
       nullptr,
       "url_pw",
       ""},
      {"the file fills in what the URL leaves out",
       {},
       {{"DATABASE_URL", pg}},
       R"({"DbPort": "3306"})",
       "url_pw",
       ""},
      {"the prompt goes anywhere",
       {"-p", "-h", "other"},
       {{"DATABASE_URL", pg}},
       nullptr,
       "typed",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("quillfen.conf.json");
    if (c.file != nullptr) dir_.Write("quillfen.conf.json", c.file);
    Args args = c.args;
    args.push_back("up");
    // Just the -p case reads this line. There the host differs from the URL's too, but no note is
    // expected: Complete leaves the note out when the password was prompted for.
    Result<Settings> s = Resolve(args, "typed\n", c.env);
    ASSERT_TRUE(s.ok()) << s.status().message();
    EXPECT_EQ(s->password.view(), c.password);
    // *c.note is the text's first character, so "" stands for an empty list. Comparing the whole
    // list also catches a note too many.
    EXPECT_EQ(s->url_notes, *c.note ? std::vector<std::string>{c.note}
                                    : std::vector<std::string>{});
  }
}

// The parameters of a URL stop only the actions that connect: settings
// resolve, the rest of the URL counts, and the problem waits in
// url_problem; a MySQL URL's unknown parameters are only named.
TEST_F(SettingsTest, AUrlsParametersNeverStopTheResolution) {
  // The two kinds of database differ. libpq refuses a parameter it does not know, so a PostgreSQL
  // URL leaves a problem and no note; a MySQL URL leaves a note that names the ignored parameters
  // and no problem.
  struct Case {
    const char* url;
    const char* problem;  // in url_problem, "" when OK
    std::vector<std::string> notes;
  } cases[] = {
      {"postgres://app:pw@db/shop?pool=5&application_name=x",
       "DATABASE_URL: invalid database URL "
       "\"postgres://app:****@db/shop?pool=5&application_name=x\": libpq "
       "refuses its parameter \"pool\"",
       {}},
      {"postgres://app:pw@db/shop?sslmode=always",
       "DATABASE_URL: invalid TLS mode \"always\"",
       {}},
      {"mysql://app:pw@db/shop?pool=5&reconnect=true",
       "",
       {"Ignoring the parameters pool and reconnect of DATABASE_URL: a "
        "MySQL/MariaDB URL takes only sslmode and sslrootcert."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // "add sql" does not connect, so it is a run that such a URL must not stop. Resolve has to
    // succeed even where url_problem is set.
    Result<Settings> s = Resolve({"add", "sql"}, "", {{"DATABASE_URL", c.url}});
    ASSERT_TRUE(s.ok()) << s.status().message();
    // Host and name are taken from the URL although one of its parameters is bad.
    EXPECT_EQ(s->config.DbHostname, "db");
    EXPECT_EQ(s->config.DbName, "shop");
    if (*c.problem == '\0') {
      EXPECT_TRUE(s->url_problem.ok()) << s->url_problem.message();
    } else {
      EXPECT_EQ(s->url_problem.kind(), ErrorKind::kUsage);
      // Position 0 means that the message starts with the expected text, and so with the source's
      // name. The rest of the message is left open, and the password in the quoted URL must
      // already read ****.
      EXPECT_EQ(s->url_problem.message().find(c.problem), 0u)
          << s->url_problem.message();
    }
    EXPECT_EQ(s->url_notes, c.notes);
  }
}

// Follows the parts of one URL to their separate places: the server lists and sslmode go to Config
// fields that have their own settings, and a parameter without such a setting goes to
// LibpqOptions.
TEST_F(SettingsTest, APostgresUrlsOptionsReachTheSettings) {
  Result<Settings> s = Resolve(
      {"up"}, "",
      {{"QUILLFEN_URL",
        "postgresql://u@h1,h2:5433/shop?application_name=ci&sslmode=allow"}});
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->config.DbHostname, "h1,h2");
  // The URL gives a port for h2 alone. The list gets one entry per host, with the standard 5432
  // filled in for h1, since "5433" by itself would mean that port for both.
  EXPECT_EQ(s->config.DbPort, "5432,5433");
  EXPECT_EQ(s->config.SslMode, "allow");
  // sslmode must not be listed here as well: it has already become SslMode, and a second copy
  // could contradict a flag that overrides it.
  EXPECT_EQ(s->config.LibpqOptions,
            (std::vector<PostgresOption>{{"application_name", "ci"}}));
  // "allow" is libpq's alone.
  s = Resolve({"-dbType=mysql", "-sslMode=allow", "up"});
  EXPECT_EQ(s.status().kind(), ErrorKind::kUsage);
}

}  // namespace
}  // namespace quillfen::cli
