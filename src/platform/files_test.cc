/*
 * Runs the file functions against real entries in a temporary directory: plain files, directories,
 * links, a FIFO and a device. Each test gets its own fixture object and so its own dir_. Tests
 * usually set up entries through dir_, call the function, and compare contents, modes or error
 * texts. Listing doubles as the check for leftovers after writes, since ListDirectory also reports
 * names that start with a dot, as temporary files do.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quillfen {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  // "name/" for directories, sorted.
  std::string Listing(const std::string& dir) const {
    Result<std::vector<DirEntry>> entries = ListDirectory(dir);
    EXPECT_TRUE(entries.ok()) << entries.status().message();
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // above and the helper leaves by hand before dereferencing the result.
    if (!entries.ok()) return "";
    std::vector<std::string> names;
    for (const DirEntry& e : *entries) {
      names.push_back(e.name + (e.is_directory ? "/" : ""));
    }
    // ListDirectory promises no order; sorting makes the joined text comparable.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += n + ";";
    return joined;
  }

  mode_t ModeOf(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(::stat(dir_.File(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  testing::TempDir dir_;
};

TEST_F(FilesTest, PathExistsForAnyEntry) {
  dir_.Write("file", "x");
  dir_.Write("sub/inner", "x");
  // The link's target does not exist, so a check that followed links would report the entry as
  // missing.
  ASSERT_EQ(::symlink("nowhere", dir_.File("dangling").c_str()), 0);
  EXPECT_TRUE(PathExists(dir_.File("file")));
  EXPECT_TRUE(PathExists(dir_.File("sub")));
  EXPECT_TRUE(PathExists(dir_.File("dangling")));
  EXPECT_FALSE(PathExists(dir_.File("missing")));
}

TEST_F(FilesTest, ReadWholeFile) {
  // 200000 bytes exceed the 65536-byte read buffer, so the content has to be joined from several
  // reads. The NUL near the start would expose C-string handling, and the final "z" a lost tail.
  std::string big(200000, 'a');
  big[7] = '\0';
  big.back() = 'z';
  dir_.Write("big", big);
  Result<std::string> read = ReadWholeFile(dir_.File("big"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, big);

  dir_.Write("empty", "");
  read = ReadWholeFile(dir_.File("empty"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, "");
}

TEST_F(FilesTest, ReadFailuresNameOperationAndPath) {
  dir_.Write("sub/inner", "x");
  // Opening a directory for reading succeeds, so the error names "read"; the missing file below
  // already fails at "open".
  Result<std::string> dir = ReadWholeFile(dir_.File("sub"));
  EXPECT_EQ(dir.status().kind(), ErrorKind::kFile);
  EXPECT_EQ(dir.status().message(),
            "read " + dir_.File("sub") + ": is a directory");
  Result<std::string> missing = ReadWholeFile(dir_.File("missing"));
  EXPECT_EQ(missing.status().message(),
            "open " + dir_.File("missing") + ": no such file or directory");
  // Neither a FIFO nor a device is waited on or read.
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  // Reading /dev/zero would never reach an end, and opening the FIFO in blocking mode would wait
  // for a writer.
  for (const std::string& path :
       {dir_.File("fifo"), std::string("/dev/zero")}) {
    EXPECT_EQ(ReadWholeFile(path).status().message(),
              "open " + path + ": not a regular file");
  }
  // A link to a regular file is read as the file.
  dir_.Write("target", "text");
  ASSERT_EQ(symlink(dir_.File("target").c_str(), dir_.File("link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir_.File("link")).value(), "text");
}

TEST_F(FilesTest, ListDirectory) {
  dir_.Write("a.json", "x");
  dir_.Write("sub/inner", "x");
  ASSERT_EQ(::symlink("sub", dir_.File("to_sub").c_str()), 0);
  ASSERT_EQ(::symlink("a.json", dir_.File("to_file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir_.File("dangling").c_str()), 0);
  // Links are classified by what they lead to: to_sub gets a slash, while to_file and the dangling
  // link do not.
  EXPECT_EQ(Listing(dir_.path()), "a.json;dangling;sub/;to_file;to_sub/;");
  // A trailing slash on the directory must not change how links inside it are resolved.
  EXPECT_EQ(Listing(dir_.path() + "/"),
            "a.json;dangling;sub/;to_file;to_sub/;");
  EXPECT_EQ(Listing(dir_.File("sub")), "inner;");

  Result<std::vector<DirEntry>> missing = ListDirectory(dir_.File("missing"));
  EXPECT_EQ(missing.status().message(),
            "list " + dir_.File("missing") + ": no such file or directory");
}

TEST_F(FilesTest, WriteCreatesWithUmaskAndKeepsModeOnReplace) {
  // The umask belongs to the whole process, so it is restored before the assertion that could
  // leave the test early. 0666 less 027 gives the 0640 expected below.
  mode_t saved = ::umask(027);
  Status created = WriteFileAtomic(dir_.File("new"), "content", true);
  ::umask(saved);
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_EQ(ModeOf("new"), 0640u);

  dir_.Write("old", "previous, longer content");
  ASSERT_EQ(::chmod(dir_.File("old").c_str(), 0600), 0);
  // The new content is shorter than the old, so any remains of the previous text would show.
  ASSERT_TRUE(WriteFileAtomic(dir_.File("old"), "short", true).ok());
  EXPECT_EQ(dir_.Read("old"), "short");
  EXPECT_EQ(ModeOf("old"), 0600u);
  EXPECT_EQ(Listing(dir_.path()), "new;old;");
}

TEST_F(FilesTest, WriteReplacesThroughASymbolicLink) {
  dir_.Write("real/conf.json", "old");
  ASSERT_EQ(::symlink("real/conf.json", dir_.File("conf.json").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir_.File("conf.json"), "new", true).ok());
  EXPECT_EQ(dir_.Read("real/conf.json"), "new");
  struct stat st;
  ASSERT_EQ(::lstat(dir_.File("conf.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The temporary file is created beside the link's target, not beside the link, so both
  // directories are checked for leftovers.
  EXPECT_EQ(Listing(dir_.path()), "conf.json;real/;");
  EXPECT_EQ(Listing(dir_.File("real")), "conf.json;");
}

// The cases fail at different stages. Replacing "sub" gets as far as the rename, so a filled
// temporary file has to be removed; both "file exists" cases stop before one is created, and the
// last two fail while creating it.
TEST_F(FilesTest, WriteFailuresLeaveNoTemporaryFile) {
  dir_.Write("sub/inner", "x");
  dir_.Write("kept", "kept");
  struct Case {
    const char* name;
    bool replace;
    const char* reason;
  } cases[] = {
      {"sub", true, "is a directory"},
      {"sub", false, "file exists"},
      {"kept", false, "file exists"},
      {"absent/file", true, "no such file or directory"},
      {"kept/file", true, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = WriteFileAtomic(dir_.File(c.name), "new", c.replace);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(),
              "write " + dir_.File(c.name) + ": " + std::string(c.reason));
  }
  EXPECT_EQ(dir_.Read("kept"), "kept");
  EXPECT_EQ(Listing(dir_.path()), "kept;sub/;");
  EXPECT_EQ(Listing(dir_.File("sub")), "inner;");
}

// A bare name has no directory part, so the temporary file and the directory sync must both use
// the working directory. With `replace` false the file is moved by link and unlink or by an
// exclusive rename, and the final listing shows that one name remains.
TEST_F(FilesTest, WriteRelativePathInWorkingDirectory) {
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  Status s = WriteFileAtomic("plain.json", "{}", false);
  // The working directory is shared by the whole process, so it is put back before the write's
  // status is judged.
  ASSERT_EQ(::chdir(saved), 0);
  ::free(saved);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(dir_.Read("plain.json"), "{}");
  EXPECT_EQ(Listing(dir_.path()), "plain.json;");
}

}  // namespace
}  // namespace quillfen
