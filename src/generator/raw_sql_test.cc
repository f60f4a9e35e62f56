/*
 * Checks how SQL text reaches the up and down sections of a migration, both typed at the prompts
 * through fnSql and named as operands through fnSqlFromFiles. Three stream buffers play inputs
 * that a string stream cannot: one that goes on after an end, one that throws and one without end.
 * Each sits under a plain std::istream, so the readers meet ordinary stream states. Failure cases
 * pin the error kind and message.
 */
#include "generator/raw_sql.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

#include "testing/captured_console.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

// Input that reports an end of input at each '\x04' and goes on afterwards,
// as a terminal does when the user types ^D.
class SectionedInput : public std::streambuf {
 public:
  explicit SectionedInput(std::string text) : text_(std::move(text)) {}

 protected:
  // Called when the get area is used up. For "a\x04b" the first call exposes "a", the second steps
  // over the mark and reports the end, and the third exposes "b". Without that step, reading could
  // not go on after fnSql clears the stream state.
  int_type underflow() override {
    if (pos_ >= text_.size()) return traits_type::eof();
    if (text_[pos_] == '\x04') {
      ++pos_;
      return traits_type::eof();
    }
    size_t end = text_.find('\x04', pos_);
    if (end == std::string::npos) end = text_.size();
    // The get area points into text_ itself, so text_ must not change while the stream is in use.
    setg(text_.data() + pos_, text_.data() + pos_, text_.data() + end);
    pos_ = end;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Fails every read, as a stream whose source broke.
class BrokenInput : public std::streambuf {
 protected:
  // std::istream::read catches the exception and sets badbit, which ReadFailed looks at; nothing
  // is rethrown while the stream's exception mask is empty.
  int_type underflow() override { throw std::ios_base::failure("broken"); }
};

// Input that never ends, as /dev/zero.
class EndlessInput : public std::streambuf {
 protected:
  // Hands out the same zero-filled chunk on each call, so just the reader's own limit can stop the
  // reading.
  int_type underflow() override {
    setg(chunk_, chunk_, chunk_ + sizeof chunk_);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  char chunk_[1 << 16] = {};
};

struct Sections {
  std::string up;
  std::string down;
  bool operator==(const Sections&) const = default;
};

// Runs fnSql on `text`, where "\x04" ends the up section; without one the whole text goes to up
// and down comes out empty. The caller owns the console so that it can look at the prompts
// afterwards.
Sections ReadSql(const std::string& text, testing::CapturedConsole& console) {
  SectionedInput buf(text);
  std::istream in(&buf);
  Migration mig;
  Status s = fnSql(console.console(), in, mig);
  EXPECT_TRUE(s.ok()) << s.message();
  return {mig.Up.Sql, mig.Down.Sql};
}

TEST(RawSqlTest, PromptsThenUpThenDown) {
  testing::CapturedConsole console;
  EXPECT_EQ(ReadSql("CREATE TABLE t (a INT);\n\x04"
                    "DROP TABLE t;\n\x04",
                    console),
            (Sections{"CREATE TABLE t (a INT);", "DROP TABLE t;"}));
  EXPECT_EQ(console.out(),
            "Hint : Type as many lines as you want, when you want to finish ^D "
            "(non Windows) or ^X (Windows)\n"
            "Enter SQL statements for Up section of migration\n"
            "Now enter SQL statements for Down section of migration\n");
  EXPECT_EQ(console.err(), "");
}

// Typed text loses the "\r" of a "\r\n" and the white space at both ends: "a\r\n" gives "a", while
// "a\rb\n" keeps its "\r".
TEST(RawSqlTest, JoiningRules) {
  const std::string longLine(5000, 'x');
  struct Case {
    const char* name;
    std::string input;
    Sections expected;
  } cases[] = {
      {"two lines", "SELECT 1;\nSELECT 2;\n", {"SELECT 1;\nSELECT 2;", ""}},
      // A comment on the first line must not swallow the statements after it.
      {"comment line first",
       "-- add the nick column\nALTER TABLE t ADD nick TEXT;\n",
       {"-- add the nick column\nALTER TABLE t ADD nick TEXT;", ""}},
      {"empty line inside",
       "SELECT 1;\n\nSELECT 2;\n",
       {"SELECT 1;\n\nSELECT 2;", ""}},
      {"CRLF",
       "SELECT 1;\r\nSELECT 2;\r\n\x04"
       "a\r\n",
       {"SELECT 1;\nSELECT 2;", "a"}},
      {"blanks kept inside, trimmed outside",
       "\n  \tSELECT  1;\t\n \n",
       {"SELECT  1;", ""}},
      {"last line without line end",
       "SELECT 1;\nSELECT 2;",
       {"SELECT 1;\nSELECT 2;", ""}},
      {"lone CR inside a line", "a\rb\n", {"a\rb", ""}},
      {"empty up, then down",
       "\x04"
       "DROP TABLE t;",
       {"", "DROP TABLE t;"}},
      {"nothing at all", "", {"", ""}},
      {"a 5000-character line stays whole", longLine + "\n", {longLine, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CapturedConsole console;
    EXPECT_EQ(ReadSql(c.input, console), c.expected);
  }
}

TEST(RawSqlTest, ReadErrorIsAUsageFailure) {
  BrokenInput buf;
  std::istream in(&buf);
  testing::CapturedConsole console;
  Migration mig;
  Status s = fnSql(console.console(), in, mig);
  EXPECT_EQ(s.kind(), ErrorKind::kInput);
  EXPECT_NE(s.message().find("read standard input"), std::string::npos);
  EXPECT_EQ(mig, Migration{});
}

// A section is read to 64 MiB and no further, so input that never ends
// cannot exhaust memory; nothing is filled then.
TEST(RawSqlTest, SectionsLongerThan64MiBAreRefused) {
  // Both entry points share ReadStream, which takes 1024 chunks of 64 KiB and then one byte more;
  // that byte tells too long from exactly 64 MiB. With "-" the size is checked before the content,
  // so the zeros are not reported as NUL bytes.
  for (bool from_files : {false, true}) {
    SCOPED_TRACE(from_files ? "add sql -" : "add sql");
    EndlessInput buf;
    std::istream in(&buf);
    testing::CapturedConsole console;
    Migration mig;
    Status s = from_files ? fnSqlFromFiles(in, "-", "", mig)
                          : fnSql(console.console(), in, mig);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(),
              "Cannot read the up section: standard input holds more than 64 "
              "MiB, the most a section may hold");
    EXPECT_EQ(mig, Migration{});
  }

  testing::TempDir dir;
  const std::string exact = dir.File("exact.sql");
  const std::string over = dir.File("over.sql");
  // Sparse files: no 64 MiB written to disk.
  for (auto [name, size] : {std::pair{"exact.sql", kMaxSectionBytes},
                            std::pair{"over.sql", kMaxSectionBytes + 1}}) {
    // truncate needs an existing file, and the length it adds reads back as NUL bytes. So
    // exact.sql gets past the size check and fails on its content.
    dir.Write(name, "");
    ASSERT_EQ(truncate(dir.File(name).c_str(), static_cast<off_t>(size)), 0);
  }
  struct Case {
    std::string up;
    std::string message;
  } cases[] = {
      // Within the limit: read whole, then refused for what it holds.
      {exact, "Cannot read the up section: " + exact + " holds a NUL byte"},
      {over, "Cannot read the up section: " + over +
                 " holds more than 64 MiB, the most a section may hold"},
      {"/dev/zero",
       "Cannot read the up section: /dev/zero holds more than 64 MiB, the "
       "most a section may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up);
    std::istringstream in;
    Migration mig;
    Status s = fnSqlFromFiles(in, c.up, "", mig);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }
}

// Files named on the call line: kept as written, trimmed at both ends.
TEST(RawSqlFromFilesTest, SectionsFromFilesAndStandardInput) {
  testing::TempDir dir;
  dir.Write("up.sql",
            "\n  -- create\r\nCREATE TABLE t (a INT);\r\n\r\nSELECT 1;\t\n\n");
  dir.Write("down.sql", "DROP TABLE t;");
  dir.Write("empty.sql", " \n\t");
  struct Case {
    const char* name;
    std::string up, down, input;
    Sections expected;
  } cases[] = {
      {"both files",
       dir.File("up.sql"),
       dir.File("down.sql"),
       "",
       {"-- create\r\nCREATE TABLE t (a INT);\r\n\r\nSELECT 1;",
        "DROP TABLE t;"}},
      {"up only", dir.File("down.sql"), "", "", {"DROP TABLE t;", ""}},
      {"up from standard input",
       "-",
       dir.File("down.sql"),
       "CREATE TABLE t (a INT);\n",
       {"CREATE TABLE t (a INT);", "DROP TABLE t;"}},
      {"down from standard input",
       dir.File("empty.sql"),
       "-",
       " SELECT 'a\\b';\r\n",
       {"", "SELECT 'a\\b';"}},
  };
  // An empty `down` means that no down file is read, while a file of white space is read and
  // trimmed to nothing. `input` matters just where an operand is "-".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    Migration mig;
    Status s = fnSqlFromFiles(in, c.up, c.down, mig);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ((Sections{mig.Up.Sql, mig.Down.Sql}), c.expected);
  }
}

TEST(RawSqlFromFilesTest, AFifoIsReadToItsEnd) {
  testing::TempDir dir;
  const std::string fifo = dir.File("up.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread.
  // Its fclose gives the reader the end of input.
  std::thread writer([&] {
    FILE* f = std::fopen(fifo.c_str(), "w");
    if (f == nullptr) return;
    std::fputs("SELECT 1;\n", f);
    std::fclose(f);
  });
  std::istringstream in;
  Migration mig;
  Status s = fnSqlFromFiles(in, fifo, "", mig);
  // Joined ahead of the ASSERT below, which may return early: destroying a joinable std::thread
  // calls std::terminate.
  writer.join();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(mig.Up.Sql, "SELECT 1;");
}

TEST(RawSqlFromFilesTest, UnreadableOrUnstorableTextFailsNamingIt) {
  testing::TempDir dir;
  dir.Write("ok.sql", "SELECT 1;");
  // The length is given because the literal alone would end at the NUL: 9 bytes, the NUL and 13
  // more make 23.
  dir.Write("nul.sql", std::string("SELECT 1;\0DROP TABLE t;", 23));
  // \xe9 sits at offset 11, after 6 + 1 + 1 + 3 bytes. It opens a three-byte UTF-8 sequence that
  // the quote after it cannot continue.
  dir.Write("latin1.sql", "SELECT 'caf\xe9';");
  dir.Write("sub/x", "");
  struct Case {
    std::string up, down;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {dir.File("missing.sql"), "", ErrorKind::kFile,
       "Cannot read the up section: open " + dir.File("missing.sql") +
           ": no such file or directory"},
      {dir.File("ok.sql"), dir.File("sub"), ErrorKind::kFile,
       "Cannot read the down section: read " + dir.File("sub") +
           ": is a directory"},
      {dir.File("nul.sql"), "", ErrorKind::kFile,
       "Cannot read the up section: " + dir.File("nul.sql") +
           " holds a NUL byte"},
      {dir.File("ok.sql"), dir.File("latin1.sql"), ErrorKind::kFile,
       "Cannot read the down section: " + dir.File("latin1.sql") +
           " is not UTF-8 text (byte 11)"},
  };
  // Where down fails, the up text has already been read; it waits in a local string and is
  // assigned once both reads have succeeded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::istringstream in;
    Migration mig;
    Status s = fnSqlFromFiles(in, c.up, c.down, mig);
    EXPECT_EQ(s.kind(), c.kind);
    EXPECT_EQ(s.message(), c.message);
    EXPECT_EQ(mig, Migration{});  // neither section filled
  }
  // A failed read of `in` stays kInput under the section prefix. The system's reason can vary, so
  // just the start is compared.
  BrokenInput buf;
  std::istream broken(&buf);
  Migration mig;
  Status s = fnSqlFromFiles(broken, "-", "", mig);
  EXPECT_EQ(s.kind(), ErrorKind::kInput);
  EXPECT_TRUE(s.message().starts_with(
      "Cannot read the up section: read standard input: "))
      << s.message();
}

}  // namespace
}  // namespace quillfen
