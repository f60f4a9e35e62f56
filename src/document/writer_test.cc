/*
 * Runs writeToFile against a real temporary directory, with a migration as JSON and XML and a
 * config as JSON. The tests compare the returned Status, the exact bytes read back and the sorted
 * directory listing, so wrong encoding, lost old content and stray temporary files all show. gtest
 * builds the fixture anew for each test, so no test sees another's files.
 */
#include "document/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/document_test_support.h"
#include "platform/files.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::AddColumnsMigration;
using testing::Testdata;

class WriterTest : public ::testing::Test {
 protected:
  // Names in the directory, sorted, so a left-over temporary file shows.
  std::string Listing() const {
    Result<std::vector<DirEntry>> entries = ListDirectory(dir_.path());
    EXPECT_TRUE(entries.ok());
    std::vector<std::string> names;
    for (const DirEntry& e : *entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    std::string joined;
    // Each name ends with ";", so an empty directory gives "" and files a and b give "a;b;".
    for (const std::string& n : names) joined += n + ";";
    return joined;
  }

  testing::TempDir dir_;
};

TEST_F(WriterTest, WritesEachFormat) {
  ASSERT_TRUE(writeToFile(dir_.File("m.json"), AddColumnsMigration(),
                          DocumentFormat::kJson)
                  .ok());
  ASSERT_TRUE(writeToFile(dir_.File("m.xml"), AddColumnsMigration(),
                          DocumentFormat::kXml)
                  .ok());
  Config c;
  c.DbName = "shop";
  ASSERT_TRUE(writeToFile(dir_.File("c.json"), c, DocumentFormat::kJson).ok());
  EXPECT_EQ(dir_.Read("m.json"), Testdata("add_columns.json"));
  EXPECT_EQ(dir_.Read("m.xml"), Testdata("add_columns.xml"));
  // Only DbName is set, and the fields left empty do not appear in the output.
  EXPECT_EQ(dir_.Read("c.json"), "{\n   \"DbName\": \"shop\"\n }");
  EXPECT_EQ(Listing(), "c.json;m.json;m.xml;");
}

TEST_F(WriterTest, ReplacesLongerContentCompletely) {
  // The old 5000 bytes outnumber the new text, so overwriting in place without truncation would
  // leave a tail of x.
  dir_.Write("c.json", std::string(5000, 'x'));
  Config c;
  c.DbName = "a";
  ASSERT_TRUE(writeToFile(dir_.File("c.json"), c, DocumentFormat::kJson).ok());
  EXPECT_EQ(dir_.Read("c.json"), "{\n   \"DbName\": \"a\"\n }");
  EXPECT_EQ(Listing(), "c.json;");
}

TEST_F(WriterTest, RefuseKeepsAnExistingFile) {
  dir_.Write("m.json", "old");
  Status s = writeToFile(dir_.File("m.json"), AddColumnsMigration(),
                         DocumentFormat::kJson, Overwrite::kRefuse);
  EXPECT_EQ(s.kind(), ErrorKind::kFile);
  EXPECT_EQ(s.message(), "write " + dir_.File("m.json") + ": file exists");
  EXPECT_EQ(dir_.Read("m.json"), "old");
  EXPECT_EQ(Listing(), "m.json;");

  // With no file of that name present, kRefuse writes as usual.
  EXPECT_TRUE(writeToFile(dir_.File("n.json"), AddColumnsMigration(),
                          DocumentFormat::kJson, Overwrite::kRefuse)
                  .ok());
  EXPECT_EQ(dir_.Read("n.json"), Testdata("add_columns.json"));
  EXPECT_EQ(Listing(), "m.json;n.json;");
}

TEST_F(WriterTest, MissingDirectoryNamesThePath) {
  std::string path = dir_.File("absent/m.xml");
  Status s = writeToFile(path, AddColumnsMigration(), DocumentFormat::kXml);
  EXPECT_EQ(s.kind(), ErrorKind::kFile);
  EXPECT_EQ(s.message(), "write " + path + ": no such file or directory");
  // The failed write must leave nothing in the parent directory either.
  EXPECT_EQ(Listing(), "");
}

}  // namespace
}  // namespace quillfen
