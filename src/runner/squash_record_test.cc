/*
 * Checks the squash record from its JSON form up to its effect on recorded checksums. The first
 * test covers the round trip and the refused forms without touching files. The second builds
 * squash directories in a temporary directory, reads them back and applies the result to checksum
 * maps.
 */
#include "runner/squash_record.h"

#include <gtest/gtest.h>

#include "platform/checksum.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

// The record for "3" below is kept only if this gives the same text as MigrationFiles::Checksum.
std::string Sha(const std::string& bytes) { return *Sha256Hex(bytes); }

TEST(SquashRecordTest, ReadBackAsWrittenAndBadFormsRefused) {
  const SquashRecord record{"3.json.qlfen", "b", "r", {"1", "2", "3"}};
  Result<SquashRecord> read =
      ParseSquashRecord("x/squash.json", SquashRecordJson(record));
  ASSERT_TRUE(read.ok()) << read.status().message();
  EXPECT_EQ(*read, record);
  // In turn: JSON that is no object, malformed JSON, a member of the wrong type, and an empty
  // version list.
  for (const char* bad : {"[]", "{", "{\"baseline\": 1}",
                          "{\"baseline\": \"a\", \"baseline_sha256\": \"b\", "
                          "\"replaces_sha256\": \"c\", \"versions\": []}"}) {
    SCOPED_TRACE(bad);
    Result<SquashRecord> r = ParseSquashRecord("x/squash.json", bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kFile);
    EXPECT_TRUE(r.status().message().starts_with(
        "Invalid squash record x/squash.json: "));
  }
}

// Only a record whose directory holds the original it names counts: the
// checksum recorded with the original then stands for the baseline.
TEST(SquashRecordTest, RecordCountsOnlyWithItsOriginal) {
  testing::TempDir dir;
  const std::string root = dir.path() + "/";
  // Writes an original and its record. The baseline itself is not written, since ReadSquashRecords
  // looks only for the original; its checksum is that of "new" plus the version.
  auto squash = [&](const std::string& version, const std::string& original,
                    const std::string& replaces) {
    dir.Write("squashed/" + version + "/" + version + ".json.qlfen", original);
    dir.Write("squashed/" + version + "/squash.json",
              SquashRecordJson({version + ".json.qlfen",
                                Sha("new" + version),
                                replaces,
                                {"1", version}}));
  };
  squash("3", "old3", Sha("old3"));
  squash("5", "old5", Sha("something else"));  // not its original
  dir.Write("squashed/7/notes.txt", "");       // no record
  Result<std::map<std::string, SquashRecord>> records = ReadSquashRecords(root);
  ASSERT_TRUE(records.ok()) << records.status().message();
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->begin()->first, "3");

  // "4" carries the same checksum as "3" but has no record under its version, so it must stay as
  // it is; "1" is listed in the record, but not as its last version.
  std::map<std::string, std::string> checksums = {
      {"1", "x"}, {"3", Sha("old3")}, {"4", Sha("old3")}};
  CountBaselinesAsReplaced(*records, checksums);
  EXPECT_EQ(checksums,
            (std::map<std::string, std::string>{
                {"1", "x"}, {"3", Sha("new3")}, {"4", Sha("old3")}}));
  checksums = {{"3", "edited"}};
  CountBaselinesAsReplaced(*records, checksums);
  EXPECT_EQ(checksums.at("3"), "edited");

  EXPECT_TRUE(ReadSquashRecords(root + "missing/")->empty());
  // One malformed record fails the whole read, although "3" is still valid. This comes last
  // because later reads of the same root would fail too.
  dir.Write("squashed/9/squash.json", "{");
  EXPECT_FALSE(ReadSquashRecords(root).ok());
}

}  // namespace
}  // namespace quillfen
