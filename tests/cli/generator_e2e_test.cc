// What a user sees from "quillfen add": the file name line, the file's bytes,
// the closing line and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/console.h"
#include "testing/binary_runner.h"
#include "testing/temp_dir.h"
#include "testing/testdata.h"

namespace quillfen {
namespace {

using testing::RunOutput;

const std::string kDone = Framed(Label::kDone, "Completed.") + "\n";
// The text that "add sql" prints before it reads both sections from standard input. The third line
// comes after the up section has been read, which the test of the 64 MiB limit uses to cut this
// text short.
const std::string kPrompts =
    "Hint : Type as many lines as you want, when you want to finish ^D (non "
    "Windows) or ^X (Windows)\n"
    "Enter SQL statements for Up section of migration\n"
    "Now enter SQL statements for Down section of migration\n";
// A pattern, not a text: the date and time, with a blank after them, that begin a log line. It is
// put in front of other patterns, so it must stay free of groups and anchors.
const char* kLogStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// Runs the binary in a directory of the test's own and looks at what it leaves there. As the
// version in a file name depends on the time of the run, tests take it from the output with
// VersionOf and then build the expected name and content from it.
class GeneratorE2eTest : public ::testing::Test {
 protected:
  RunOutput Run(const std::vector<std::string>& args,
                const std::string& input = "") {
    testing::RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = input;
    return testing::RunQuillfen(args, options);
  }

  // Sorted, because a directory is listed in no particular order and tests compare the whole list.
  // An empty list is how the tests of errors show that nothing was written.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The version in the file name line that `out` starts with, after checking
  // that the line has the form ./<prefix><14 digits>.<format>.<extension>
  // and that only the [DONE] line follows.
  std::string VersionOf(const std::string& out, const std::string& prefix,
                        const std::string& suffix) {
    // `prefix` and `suffix` are put into the pattern unescaped, so a caller has to write a dot as
    // "\.". match_continuous ties the match to the start of `out`, and text before the file name
    // line makes it fail.
    std::smatch m;
    std::regex line(R"(\./)" + prefix + R"((\d{14}))" + suffix + "\n");
    EXPECT_TRUE(
        std::regex_search(out, m, line, std::regex_constants::match_continuous))
        << out;
    // A failed EXPECT does not end the function, so this keeps the code below from using an empty
    // match. Callers then stop at their check for 14 characters.
    if (m.empty()) return "";
    // What follows the matched line must equal the closing line exactly, so extra output fails the
    // test too.
    EXPECT_EQ(out.substr(m.length(0)), kDone);
    return m[1].str();
  }

  testing::TempDir dir_;
};

// The document testdata/generated/<name> (the generator's unit tests check
// the same ones) with version `id` instead of 20150217103000.
std::string Generated(const std::string& name, const std::string& id) {
  // Only the first occurrence of the version is replaced. The rest of the document must agree byte
  // for byte with what the binary wrote, blanks and line ends included.
  std::string doc = testing::Testdata("generated/" + name);
  const std::string stamp = "20150217103000";
  const std::size_t at = doc.find(stamp);
  EXPECT_NE(at, std::string::npos) << name;
  // Without this check a document lacking the version would make replace throw, as npos lies
  // beyond its end.
  if (at != std::string::npos) doc.replace(at, stamp.size(), id);
  return doc;
}

TEST_F(GeneratorE2eTest, CreateTableWritesTheNamedFileAndCompletes) {
  // The comma at the end of "id:int," is part of the argument: columns may be typed as in SQL, and
  // it must not reach the document.
  RunOutput r =
      Run({"add", "create_table", "users", "id:int,", "name:varchar(100)"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  std::string id = VersionOf(r.out, "", R"(\.json\.qlfen)");
  ASSERT_EQ(id.size(), 14u);
  // Compares the whole directory, so a leftover or second file would fail the test as well.
  EXPECT_EQ(Files(), std::vector<std::string>{id + ".json.qlfen"});
  EXPECT_EQ(dir_.Read(id + ".json.qlfen"), Generated("create_table.json", id));
}

TEST_F(GeneratorE2eTest, ColumnsWithConstraintsAndDefaults) {
  // Colons separate the name, type and modifiers of a column, while the comma in "decimal(12,2)"
  // belongs to the type and must not split it.
  RunOutput r = Run({"add", "create_table", "users", "id:int:pk",
                     "email:varchar(255):notnull:unique",
                     "balance:decimal(12,2):default=0",
                     "created_at:timestamp:default=current_timestamp"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string id = VersionOf(r.out, "", R"(\.json\.qlfen)");
  ASSERT_EQ(id.size(), 14u);
  EXPECT_EQ(dir_.Read(id + ".json.qlfen"),
            Generated("create_table_constraints.json", id));
}

TEST_F(GeneratorE2eTest, XmlWithPrefixAndExtension) {
  // The parts of the file name in order: the prefix, the version, the format and the extension, as
  // in mig_20150217103000.xml.up.
  RunOutput r = Run({"-migOutput=xml", "-migFilePrefix=mig_", "-migFileExtn=up",
                     "add", "rt", "a", "b"});
  EXPECT_EQ(r.exit_code, 0);
  std::string id = VersionOf(r.out, "mig_", R"(\.xml\.up)");
  ASSERT_EQ(id.size(), 14u);
  EXPECT_EQ(dir_.Read("mig_" + id + ".xml.up"),
            Generated("rename_table.xml", id));
}

TEST_F(GeneratorE2eTest, QuickSuccessiveRunsNeverShareAFile) {
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    RunOutput r = Run({"add", "ct", "t" + std::to_string(i), "id:int"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ids.push_back(VersionOf(r.out, "", R"(\.json\.qlfen)"));
  }
  // Versions have the same length, so comparing them as text orders them by number. They count
  // whole seconds, and runs that follow within one second must still get rising versions.
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_EQ(Files().size(), 3u);
  // The first file still holds its own table, so no later run wrote over it.
  EXPECT_NE(dir_.Read(ids[0] + ".json.qlfen").find("\"t0\""),
            std::string::npos);
}

TEST_F(GeneratorE2eTest, ColumnErrorsExitOneWithoutAFile) {
  // In the last case the index name is four bytes longer than the column's 61, which makes 65 and
  // passes the limit of 63.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"add", "ct", "users", "xy:foo"},
       "May be wrong datatype provided : \"xy:foo\"."},
      {{"add", "ac", "users", "age"},
       "Either fieldname or datatype provided is wrong : \"age\"."},
      {{"add", "ct", "users", "id:int:primary"},
       "Unknown column modifier \"primary\" : \"id:int:primary\"."},
      {{"add", "ct", "users", "id:int:pk:pk"},
       "Column modifier \"pk\" given twice : \"id:int:pk:pk\"."},
      {{"add", "ct", "users", "name:varchar(10,2)"},
       "Type \"varchar\" takes no scale on MySQL : \"name:varchar(10,2)\"."},
      {{"add", "ai", "users", std::string(61, 'c')},
       "would be 65 bytes long; index names may have at most 63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // regex_match has to cover all of standard error, and the message may contain no line end, so
    // exactly one line is allowed: the time, ERROR in red between bright white brackets, the text
    // and the colour reset.
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(std::string(kLogStamp) +
                          "\\x1b\\[97m\\[\\x1b\\[31mERROR"
                          "\\x1b\\[97m\\] [^\\n]*\\x1b\\[0m\n")))
        << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(Files().empty());
  }
}

// A command line that can't be understood ends with 2, while a column that can't be used, as in
// the test above, ends with 1. The first case shows that upper and lower case matter in a
// sub-action.
TEST_F(GeneratorE2eTest, UnknownSubActionsAndMissingOperandsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact, or "" for an [ERROR] line naming what is missing
  } cases[] = {
      {{"add", "Create_Table", "users"}, "No or wrong Actions provided.\n"},
      {{"add", "nonsense"}, "No or wrong Actions provided.\n"},
      {{"add"}, ""},
      {{"a", "ct"}, ""},
      {{"add", "rename_table", "a"}, ""},
      {{"add", "drop_table", "users"}, ""},
      {{"add", "sql", "up.sql", "down.sql", "third.sql"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunOutput r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    // These lines begin with the label itself, without the date and time of a log line. "Too many"
    // is for the third file given to "sql", which takes one for up and one for down.
    if (c.err.empty()) {
      EXPECT_TRUE(r.err.starts_with(FrameOpen(Label::kError) + "Missing ") ||
                  r.err.starts_with(FrameOpen(Label::kError) + "Too many "))
          << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(GeneratorE2eTest, ColumnDropWithoutTypesWarnsAndWrites) {
  RunOutput r = Run({"add", "dc", "users", "age"});
  EXPECT_EQ(r.exit_code, 0);
  // The warning goes to standard error as an INFO line and must be the only thing there. It does
  // not change the exit status, and the file is still written.
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex(std::string(kLogStamp) +
                 "\\x1b\\[97m\\[\\x1b\\[0;36mINFO\\x1b\\[97m\\] Down "
                 "Migration might not work due to less data\\x1b\\[0m\n")))
      << r.err;
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(GeneratorE2eTest, SqlFromAPipe) {
  // Both sections come from the same pipe. The up section takes everything to its end, which
  // leaves nothing for down and an empty object in the file.
  RunOutput r = Run({"add", "sql"}, "SELECT 1;\r\nSELECT '<2>';\n");
  EXPECT_EQ(r.exit_code, 0);
  // rfind with position 0 tests whether the output starts with the prompts. They are then cut off,
  // because VersionOf expects the file name line first.
  ASSERT_EQ(r.out.rfind(kPrompts, 0), 0u) << r.out;
  std::string id =
      VersionOf(r.out.substr(kPrompts.size()), "", R"(\.json\.qlfen)");
  EXPECT_EQ(dir_.Read(id + ".json.qlfen"),
            "{\n   \"id\": \"" + id +
                "\",\n   \"up\": {\n     \"sql\": \"SELECT 1;\\nSELECT "
                "'\\u003c2\\u003e';\"\n   },\n   \"down\": {}\n }");
}

TEST_F(GeneratorE2eTest, SqlFromFiles) {
  dir_.Write("up.sql", "CREATE TABLE t (a INT);\r\n-- <done>\n");
  // "-" stands for standard input, so one section comes from a file and the other from the pipe.
  RunOutput r = Run({"add", "sql", "up.sql", "-"}, "DROP TABLE t;\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string id = VersionOf(r.out, "", R"(\.json\.qlfen)");  // no prompts
  // Read from a file, the CR inside the text is kept as \r, unlike in the test of a pipe above.
  // The last line end is dropped here too.
  EXPECT_EQ(
      dir_.Read(id + ".json.qlfen"),
      "{\n   \"id\": \"" + id +
          "\",\n   \"up\": {\n     \"sql\": \"CREATE TABLE t (a "
          "INT);\\r\\n-- \\u003cdone\\u003e\"\n   },\n   \"down\": {\n     "
          "\"sql\": \"DROP TABLE t;\"\n   }\n }");

  // The up section can be read and the down section can't. Nothing may be written then, as the
  // list of files below confirms: it has the first run's file and up.sql.
  r = Run({"add", "sql", "up.sql", "missing.sql"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, Framed(Label::kError,
                          "Cannot read the down section: open missing.sql: "
                          "no such file or directory") +
                       "\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{id + ".json.qlfen", "up.sql"}));
}

// Process substitution hands the files over as pipes.
TEST_F(GeneratorE2eTest, SqlFromProcessSubstitution) {
  testing::RunOptions options;
  options.cwd = dir_.path();
  // Started through bash, as a plain sh need not know the "<(...)" form. The doubled backslashes
  // leave "\n" for printf to turn into a line end.
  RunOutput r = testing::RunBinary(
      "/bin/bash",
      {"-c", std::string(QUILLFEN_BINARY) + " add sql <(printf 'SELECT 1;\\n') "
                                            "<(printf 'SELECT 2;\\n')"},
      options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 1u);
  std::string doc = dir_.Read(files[0]);
  EXPECT_NE(doc.find("\"up\": {\n     \"sql\": \"SELECT 1;\""),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("\"down\": {\n     \"sql\": \"SELECT 2;\""),
            std::string::npos)
      << doc;
}

// Input that never ends is read to 64 MiB a section and refused there, with
// no file written, whichever way it comes in.
TEST_F(GeneratorE2eTest, SqlSectionsOfMoreThan64MiBAreRefused) {
  dir_.Write("up.sql", "CREATE TABLE t (a INT);");
  const std::string too_large =
      " holds more than 64 MiB, the most a section may hold";
  // Without operands the first two prompts appear, but not the third, as the up section is refused
  // before down is asked for; hence the cut at "Now". With "-" the same input is read without
  // prompts.
  struct Case {
    const char* command;  // after the binary, for bash
    std::string out;
  } cases[] = {
      {" add sql </dev/zero",
       kPrompts.substr(0, kPrompts.rfind("Now")) +
           Framed(Label::kError,
                  "Cannot read the up section: standard input" + too_large) +
           "\n"},
      {" add sql up.sql /dev/zero",
       Framed(Label::kError,
              "Cannot read the down section: /dev/zero" + too_large) +
           "\n"},
      {" add sql - </dev/zero",
       Framed(Label::kError,
              "Cannot read the up section: standard input" + too_large) +
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::RunOptions options;
    options.cwd = dir_.path();
    RunOutput r = testing::RunBinary(
        "/bin/bash", {"-c", std::string(QUILLFEN_BINARY) + c.command}, options);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    // up.sql, written by the test, is all that remains, even in the case where the up section was
    // read in full before down was refused.
    EXPECT_EQ(Files(), std::vector<std::string>{"up.sql"});
  }
}

// Runs the binary on a new terminal, typing `typed`, and returns its exit
// status; what it writes to the terminal is read and dropped.
int RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& typed) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program
  // itself.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, which lets the child take the one it opens next.
    // Without this it would stay attached to the terminal of the tests.
    setsid();
    int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    // A copy of this end left open in the child would keep the terminal from hanging up when the
    // parent closes its own.
    close(master);
    std::vector<char*> argv = {const_cast<char*>(QUILLFEN_BINARY)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLFEN_BINARY, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffers copied from the test
    // program, and 126 and 127 tell a failed setup from a failed start.
    _exit(127);
  }
  if (write(master, typed.data(), typed.size()) !=
      static_cast<ssize_t>(typed.size())) {
    return -1;
  }
  char buf[4096];
  // Reading goes on until the child's end of the terminal is closed, which Linux reports as an
  // error on this side. It also keeps the child from blocking on a full terminal buffer.
  while (read(master, buf, sizeof buf) > 0) {
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1, the same as a terminal that could
  // not be set up.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(GeneratorE2eTest, SqlFromATerminalEndsEachSectionWithEndOfInput) {
  // \x04 is ^D, which ends the input when typed at the start of a line; the terminal stays open
  // for the next section. The literal is split after it because "\x04D" would be read as one
  // longer hex number.
  ASSERT_EQ(RunOnTerminal({"add", "s"}, dir_.path(),
                          "CREATE TABLE t (a INT);\n\x04"
                          "DROP TABLE t;\nSELECT 1;\n\x04"),
            0);
  std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 1u);
  std::string doc = dir_.Read(files[0]);
  EXPECT_NE(doc.find("\"up\": {\n     \"sql\": \"CREATE TABLE t (a INT);\""),
            std::string::npos)
      << doc;
  // The line end between the two statements is kept and the one before ^D is dropped.
  EXPECT_NE(
      doc.find("\"down\": {\n     \"sql\": \"DROP TABLE t;\\nSELECT 1;\""),
      std::string::npos)
      << doc;
}

TEST_F(GeneratorE2eTest, DirectSqlStoresStatements) {
  // With this flag the file holds finished SQL instead of a description of the table: "id:int" is
  // stored as "id INTEGER", and the down section gets the matching DROP TABLE.
  RunOutput r = Run({"-storeDirectSQL", "add", "ct", "users", "id:int"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string id = VersionOf(r.out, "", R"(\.json\.qlfen)");
  EXPECT_EQ(dir_.Read(id + ".json.qlfen"),
            "{\n   \"id\": \"" + id +
                "\",\n   \"up\": {\n     \"sql\": \"CREATE TABLE users (id "
                "INTEGER)\"\n   },\n   \"down\": {\n     \"sql\": \"DROP TABLE "
                "users\"\n   }\n }");
}

TEST_F(GeneratorE2eTest, DirectSqlWithAnUnsupportedTypeExitsOne) {
  RunOutput r = Run({"-storeDirectSQL", "-dbType=postgres", "add", "ct",
                     "users", "name:string"});
  EXPECT_EQ(r.exit_code, 1);
  // This message comes on standard output, without label or time, so the whole output is compared.
  // The type is refused before a file is written.
  EXPECT_EQ(r.out, "UnSupported DataType\n");
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace quillfen
