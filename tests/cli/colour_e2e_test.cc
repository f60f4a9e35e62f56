// Colour of the built binary's status lines: NO_COLOR, -color and
// QUILLFEN_COLOR, and -color=auto on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "testing/binary_runner.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::RunOptions;
using testing::RunOutput;

const char kMigration[] =
    R"j({"id": "20150217103000", "up": {"sql": "CREATE TABLE t (a INT)"},)j"
    R"j( "down": {"sql": "DROP TABLE t"}})j";
const std::string kPath = "./20150217103000.json.qlfen";

class ColourE2eTest : public ::testing::Test {
 protected:
  // Both streams into one, as a CI log holds them.
  RunOutput Logged(const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
    RunOptions options;
    options.cwd = dir_.path();
    options.env = env;
    options.one_stream = true;
    std::vector<std::string> all{"-dbType=sqlite3", "-d", "app.db"};
    all.insert(all.end(), args.begin(), args.end());
    return testing::RunQuillfen(all, options);
  }

  testing::TempDir dir_;
};

// A whole session logged with NO_COLOR reads as plain text: every kind of
// line, those made of pieces and those on standard error included.
TEST_F(ColourE2eTest, NoColorSessionIsPlainText) {
  const std::vector<std::string> env{"NO_COLOR=1"};
  dir_.Write("20150217103000.json.qlfen", kMigration);
  // Each run's log holds `expected` (after the date of a log line).
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string expected;
  } steps[] = {
      {{"create", "conf"},
       0,
       "[SUCCESS] Config file created / updated.\n[DONE] Completed.\n"},
      {{"create"}, 0, " Table Created Successfully.\n[DONE] Completed.\n"},
      {{"up"},
       0,
       "[INFO] Reading migration files...\n[RUNNING] " + kPath +
           " - Executing ID :  20150217103000\nSQLite3---CREATE TABLE t (a "
           "INT)\n[SUCCESS] " +
           kPath + " Migrated UP.\n[DONE] Completed.\n"},
      {{"status", "--exit-code"},
       0,
       "20150217103000  " + kPath +
           "  applied\n[INFO] 1 applied, 0 pending.\n[DONE] Completed.\n"},
      {{"nosuch"}, 2, "[ERROR] No or Wrong Actions provided.\n"},
      {{"add", "create_table", "t", "ab:nosuchtype"},
       1,
       " [ERROR] May be wrong datatype provided : \"ab:nosuchtype\".\n"},
      {{"add", "drop_column", "t", "b"},
       0,
       " [INFO] Down Migration might not work due to less data\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args[0]);
    RunOutput r = Logged(s.args, env);
    EXPECT_EQ(r.exit_code, s.exit_code) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(s.expected), std::string::npos) << r.out;
  }
}

TEST_F(ColourE2eTest, FlagAndVariableOverNoColor) {
  const std::string plain = "[SUCCESS] Config file created / updated.\n";
  const std::string coloured =
      FrameOpen(Label::kSuccess) + "Config file created / updated.\n";
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::vector<std::string> env;
    std::string first_line;
  } cases[] = {
      {"variable over NO_COLOR",
       {},
       {"NO_COLOR=1", "QUILLFEN_COLOR=always"},
       coloured},
      {"flag over variable",
       {"-color=never"},
       {"QUILLFEN_COLOR=always"},
       plain},
      {"flag at its default over NO_COLOR",
       {"-color=always"},
       {"NO_COLOR=1"},
       coloured},
      {"auto into a file", {"-color=auto"}, {}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"create", "conf"});
    RunOutput r = Logged(args, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(c.first_line)) << r.out;
  }
  RunOutput r = Logged({"-color=sometimes", "create", "conf"}, {});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(
      r.out.starts_with("invalid value \"sometimes\" for -color: "
                        "always, never or auto expected\nUsage of "))
      << r.out;
}

// -color=auto on a real terminal: standard output (the terminal) has
// colour, standard error (a file) has none; TERM=dumb takes it away.
TEST_F(ColourE2eTest, AutoAsksEachStream) {
  RunOptions options;
  options.cwd = dir_.path();
  options.out_terminal = true;
  options.env = {"TERM=xterm"};
  // A password in -url earns an [INFO] line on standard error.
  const std::vector<std::string> args{
      "-color=auto", "-url=postgres://u:secret@h/db", "create", "conf"};
  RunOutput r = testing::RunQuillfen(args, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, FrameOpen(Label::kSuccess) +
                       "Config file created / updated.\n" +
                       Framed(Label::kDone, "Completed.") + "\n");
  EXPECT_TRUE(r.err.starts_with("[INFO] -url holds a password")) << r.err;

  options.env = {"TERM=dumb"};
  r = testing::RunQuillfen(args, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[SUCCESS] Config file created / updated.\n[DONE] Completed.\n");
}

}  // namespace
}  // namespace quillfen
