// The report of a migration that failed where what ran stays applied, and
// the status listing, as texts.
#include "runner/migration_step.h"

#include <gtest/gtest.h>

#include "runner/status_listing.h"

namespace quillfen {
namespace {

using Kind = SectionStep::Kind;
using Outcome = SectionStep::Outcome;

// Feeds hand-made step lists to the report, with no database involved, and compares whole
// messages. The cases walk through the report's branches: nothing applied, part applied under each
// NoRollback reason, a connection lost in the middle, at the first statement and in the history
// row, and a down that left only its checksum row behind.
TEST(PartialFailureReportTest, Texts) {
  const Status error(ErrorKind::kDatabase, "ERROR 1064: syntax");
  struct Case {
    const char* name;
    Direction direction;
    // Shows only in the header of a part-applied failure; with nothing applied or a lost
    // connection the text is the same for both values.
    NoRollback why;
    // Listed in the order they run: a down deletes the history row before the checksum row, an up
    // writes the checksum row first. Where the last member is omitted, no statement counts as
    // completed, so the words ", after 1 of its statements" are expected only in the case that
    // gives 1.
    std::vector<SectionStep> steps;
    // The full message, which ends without a newline; the history and checksum steps get no line
    // in its list, whatever their outcome.
    std::string want;
  } cases[] = {
      {"down, failed at its first statement",
       Direction::kDown,
       NoRollback::kDatabase,
       {{Kind::kGenerated, "DROP TABLE `users`", Outcome::kFailed},
        {Kind::kStoredSql, "DROP VIEW v", Outcome::kNotRun},
        {Kind::kHistoryRow, "DELETE FROM h WHERE v='7'", Outcome::kNotRun},
        {Kind::kChecksumRow, "DELETE FROM c", Outcome::kNotRun}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed before any of its statements took effect:\n"
       "  failed:  the generated statement: DROP TABLE `users`\n"
       "  not run: the stored SQL: DROP VIEW v\n"
       "Version 7 was not removed from the history table: it is still "
       "recorded.\n"
       "Next: fix the cause of the error, then run \"quillfen down\" again."},
      {"two generated statements, the second failing",
       Direction::kUp,
       NoRollback::kNoTransaction,
       {{Kind::kGenerated, "ALTER TABLE t ADD a INT", Outcome::kApplied},
        {Kind::kGenerated, "ALTER TABLE t ADD b INT", Outcome::kFailed},
        {Kind::kChecksumRow, "INSERT INTO c", Outcome::kNotRun},
        {Kind::kHistoryRow, "INSERT INTO h(v) VALUES ('7')", Outcome::kNotRun}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed part-way; it ran without a transaction "
       "(-noTransaction), so what ran before the failure stays applied:\n"
       "  applied: the generated statement 1: ALTER TABLE t ADD a INT\n"
       "  failed:  the generated statement 2: ALTER TABLE t ADD b INT\n"
       "Version 7 was not recorded in the history table.\n"
       "Next: repair the schema by hand, either reversing the applied part "
       "or finishing the migration and recording it with\n"
       "  quillfen mark 7\n"
       "then run \"quillfen up\" again."},
      {"everything ran but the history row; long stored SQL shortened",
       Direction::kDown,
       NoRollback::kDatabase,
       {{Kind::kStoredSql,
         "\n  DELETE FROM a WHERE x = 1;\nDELETE FROM b WHERE y = 2;\n",
         Outcome::kApplied},
        {Kind::kHistoryRow, "DELETE FROM h WHERE v='7'", Outcome::kFailed},
        {Kind::kChecksumRow, "DELETE FROM c", Outcome::kNotRun}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed part-way; MySQL cannot roll schema changes "
       "back, so what ran before the failure stays applied:\n"
       "  applied: the stored SQL: DELETE FROM a WHERE x = 1;...\n"
       "Version 7 was not removed from the history table: it is still "
       "recorded.\n"
       "Next: repair the schema by hand, either re-applying the reversed "
       "part or finishing the reversal and removing the record with\n"
       "  quillfen unmark 7\n"
       "then run \"quillfen down\" again."},
      {"connection lost in the stored SQL",
       Direction::kUp,
       NoRollback::kDatabase,
       {{Kind::kGenerated, "CREATE TABLE `t`", Outcome::kApplied},
        {Kind::kStoredSql, "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)",
         Outcome::kUnknown, 1},
        {Kind::kChecksumRow, "INSERT INTO c", Outcome::kNotRun},
        {Kind::kHistoryRow, "INSERT INTO h(v) VALUES ('7')", Outcome::kNotRun}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed part-way: the connection to the database was "
       "lost while a statement ran; what ran before it stays applied, and "
       "whether that statement took effect is unknown:\n"
       "  applied: the generated statement: CREATE TABLE `t`\n"
       "  unknown: the stored SQL, after 1 of its statements had run (it "
       "stays applied): INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)\n"
       "Version 7 was not recorded in the history table.\n"
       "Next: check whether that statement took effect (look for what it "
       "creates, changes or drops, and for version 7 in the history table). "
       "Repair the schema by hand if only part of the migration took effect; "
       "once all of it has and version 7 is not recorded, record it with\n"
       "  quillfen mark 7\n"
       "then run \"quillfen up\" again."},
      {"connection lost in the first statement of a down",
       Direction::kDown,
       NoRollback::kDatabase,
       {{Kind::kGenerated, "DROP TABLE `t`", Outcome::kUnknown},
        {Kind::kHistoryRow, "DELETE FROM h WHERE v='7'", Outcome::kNotRun},
        {Kind::kChecksumRow, "DELETE FROM c", Outcome::kNotRun}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed: the connection to the database was lost while "
       "its first statement ran, so whether that statement took effect is "
       "unknown:\n"
       "  unknown: the generated statement: DROP TABLE `t`\n"
       "Version 7 was not removed from the history table: it is still "
       "recorded.\n"
       "Next: check whether that statement took effect (look for what it "
       "drops, changes or creates, and for version 7 in the history table). "
       "Repair the schema by hand if only part of the reversal took effect; "
       "once all of it has and version 7 is still recorded, remove the "
       "record with\n"
       "  quillfen unmark 7\n"
       "then run \"quillfen down\" again."},
      {"connection lost in the history row",
       Direction::kUp,
       NoRollback::kDatabase,
       {{Kind::kGenerated, "CREATE TABLE `t`", Outcome::kApplied},
        {Kind::kChecksumRow, "INSERT INTO c", Outcome::kApplied},
        {Kind::kHistoryRow, "INSERT INTO h(v) VALUES ('7')",
         Outcome::kUnknown}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed part-way: the connection to the database was "
       "lost while a statement ran; what ran before it stays applied, and "
       "whether that statement took effect is unknown:\n"
       "  applied: the generated statement: CREATE TABLE `t`\n"
       "Whether version 7 was recorded in the history table is unknown.\n"
       "Next: check whether that statement took effect (look for what it "
       "creates, changes or drops, and for version 7 in the history table). "
       "Repair the schema by hand if only part of the migration took effect; "
       "once all of it has and version 7 is not recorded, record it with\n"
       "  quillfen mark 7\n"
       "then run \"quillfen up\" again."},
      {"down whose history row went but not its checksum row",
       Direction::kDown,
       NoRollback::kDatabase,
       {{Kind::kGenerated, "DROP TABLE `t`", Outcome::kApplied},
        {Kind::kHistoryRow, "DELETE FROM h WHERE v='7'", Outcome::kApplied},
        {Kind::kChecksumRow, "DELETE FROM c", Outcome::kFailed}},
       "ERROR 1064: syntax\n"
       "./7.json.qlfen failed part-way; MySQL cannot roll schema changes "
       "back, so what ran before the failure stays applied:\n"
       "  applied: the generated statement: DROP TABLE `t`\n"
       "Version 7 was removed from the history table; only its row in the "
       "checksum table could not be removed, which does no harm (the next "
       "run that records the version replaces it).\n"
       "Next: fix the cause of the error; the reversal needs no repair."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Path, version and error are the same for each case, so the texts differ only by direction,
    // reason and steps. The version is passed by itself and not taken from the path, though both
    // say 7 here.
    Status s = PartialFailureReport("./7.json.qlfen", "7", c.direction, c.why,
                                    c.steps, error);
    EXPECT_EQ(s.kind(), ErrorKind::kMigrationFailed);
    // Equality on the whole text means that a change of wording in the report must be made in this
    // table too, down to the two blanks after "failed:" that line the labels up.
    EXPECT_EQ(s.message(), c.want);
  }
}

// Checks the report for a transaction whose COMMIT was not confirmed. The up text is compared
// whole; the down is checked for its kind and for the sentence in which the meaning of the history
// row turns round.
TEST(CommitUnknownReportTest, Texts) {
  const Status error = Status::Runtime("server closed the connection");
  EXPECT_EQ(CommitUnknownReport("./7.json.qlfen", "7", Direction::kUp, error)
                .message(),
            "server closed the connection\n"
            "The connection to the database was lost before the COMMIT of "
            "./7.json.qlfen was confirmed, so the migration may or may not "
            "have been committed. Its statements and its history row commit "
            "together: if version 7 is recorded in the history table, all of "
            "the migration took effect; if it is not, none of it did.\n"
            "Next: look for version 7 in the history table, then run "
            "\"quillfen up\" again.");
  Status down =
      CommitUnknownReport("./7.json.qlfen", "7", Direction::kDown, error);
  EXPECT_EQ(down.kind(), ErrorKind::kMigrationFailed);
  // For a down, a row still present means that nothing was reversed, the opposite of an up, where
  // a present row means that everything took effect.
  EXPECT_NE(down.message().find(
                "if version 7 is still recorded in the history table, none of "
                "the reversal took effect; if it is not, all of it did.\n"),
            std::string::npos);
}

// Follows one set of states through rows, counts, summary and exit status. Four file entries and
// four recorded versions give six rows: version 2 has two files and gets a row for each, ordered
// by path, while 05 and 9 are recorded without a file and come after the rows that have one.
TEST(StatusListingTest, VersionOrderMissingFilesAndSummary) {
  // The arguments are the files with version, path and checksum, then the recorded versions, then
  // the stored checksums by version. The files are given out of order so that the sorting shows.
  // Version 05 has neither a file nor a stored checksum and is still expected as applied.
  std::vector<MigrationState> states = MigrationStates(
      {{"3", "m/3.json.qlfen", "c3"},
       {"10", "m/10.json.qlfen", "c10"},
       {"2", "m/b", "c2"},
       {"2", "m/a", "c2"}},
      {"2", "9", "10", "05"}, {{"2", "c2"}, {"10", "c10"}, {"9", "c9"}});
  // Version 3 is out of order because the newest recorded version is 9 in text order, where "10" <
  // "2" < "3" < "9". Columns are padded to their widest entries, here "10" and "m/10.json.qlfen".
  EXPECT_EQ(StatusLines(states),
            (std::vector<std::string>{
                "10  m/10.json.qlfen  applied",  // versions compare as text
                "2   m/a              applied",
                "2   m/b              applied",
                "3   m/3.json.qlfen   pending (out of order)",
                "05  (file missing)   applied",
                "9   (file missing)   applied",
            }));
  EXPECT_EQ(PendingCount(states), 1u);
  // The count is by row: 10, both files of 2, 05 and 9 make 5 applied, though only 4 versions are
  // recorded.
  EXPECT_EQ(StatusSummary(states),
            "5 applied, 1 pending. 1 out of order. 2 recorded versions have "
            "no migration file.");
  // Zero counts drop out, apart from applied and pending, which are stated even for no states at
  // all.
  EXPECT_EQ(StatusSummary({}), "0 applied, 0 pending.");
  EXPECT_EQ(StatusLines({}), std::vector<std::string>{});
  EXPECT_TRUE(StatusExit(states).kind() == ErrorKind::kPending);
}

// Checksums decide between applied, modified and unverified; a pending file
// below the newest recorded version (one without a file included) is out
// of order; --exit-code puts modified before pending.
TEST(StatusListingTest, ChecksumAndOrderStates) {
  // Version 4 has a stored checksum that matches its file and is still pending, because it is not
  // among the recorded versions: the history, not the checksum, says what is applied. Version 3 is
  // the reverse, recorded but without a stored checksum.
  std::vector<MigrationState> states = MigrationStates(
      {{"1", "m/1", "same"},
       {"2", "m/2", "edited"},
       {"3", "m/3", "any"},
       {"4", "m/4", "x"},
       {"6", "m/6", "x"}},
      {"1", "2", "3", "5"}, {{"1", "same"}, {"2", "original"}, {"4", "x"}});
  // The newest recorded version is 5, known only from the history; 4 falls below it and is out of
  // order, 6 lies above it and is simply pending.
  EXPECT_EQ(StatusLines(states),
            (std::vector<std::string>{
                "1  m/1             applied",
                "2  m/2             modified",
                "3  m/3             applied (unverified)",
                "4  m/4             pending (out of order)",
                "6  m/6             pending",
                "5  (file missing)  applied",
            }));
  // Modified and unverified rows count as applied too, so 1, 2, 3 and the fileless 5 make 4;
  // versions 4 and 6 are the 2 pending, and the later counts overlap with these.
  EXPECT_EQ(StatusSummary(states),
            "4 applied, 2 pending. 1 modified, 1 unverified, 1 out of order. "
            "1 recorded version has no migration file.");
  EXPECT_EQ(StatusExit(states).kind(), ErrorKind::kModified);
  EXPECT_TRUE(StatusExit({}).ok());
}

}  // namespace
}  // namespace quillfen
