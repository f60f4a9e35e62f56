// verify through the built binary on SQLite, MariaDB and PostgreSQL: the
// generator's own migrations pass, and each of a table of broken downs is
// caught.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "schema_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Runs the built program's verify action on each database the suite is instantiated for and judges
// it by exit code and printed text. One test feeds it migrations written by the add action and
// expects all to pass; another pairs a sound first and third migration with a broken second one;
// the last makes an up fail. Together they fix three outcomes: 0 when everything reverses, 6 when
// a down is at fault, 1 when an up cannot run the first time.
class VerifyE2eTest : public SchemaE2eTest {};

INSTANTIATE_TEST_SUITE_P(AllDatabases, VerifyE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(VerifyE2eTest, GeneratorsOwnMigrationsReverseCleanly) {
  dir_.Write("m/.keep", "");
  // Order matters, as each entry builds on the schema the earlier ones leave: the index made on
  // users.name is dropped from people, after the rename. The drops repeat the full column
  // definitions, such as age:int:default=0, because the down has to put back exactly what was
  // there.
  for (std::vector<std::string> add : std::vector<std::vector<std::string>>{
           {"create_table", "users", "id:int:pk", "name:varchar(20):notnull"},
           {"add_column", "users", "age:int:default=0", "nick:varchar(10)"},
           {"add_index", "users", "name"},
           {"rename_table", "users", "people"},
           {"drop_index", "people", "name"},
           {"drop_column", "people", "age:int:default=0"},
           {"create_table", "tmp", "a:int", "b:varchar(5):unique"},
           {"drop_table", "tmp", "a:int", "b:varchar(5):unique"},
       }) {
    add.insert(add.begin(), "add");
    ASSERT_EQ(Run(add).exit_code, 0);
  }
  RunOutput r = Run({"verify"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // One line for each of the eight entries above, so a migration skipped silently would fail here
  // even with exit code 0. Change the number along with the list.
  EXPECT_EQ(Count(r.out,
                  "Verified: its down restores the schema and its up "
                  "replays.\n"),
            8u)
      << r.out;
  EXPECT_NE(r.out.find("[INFO] Every verified migration reverses cleanly.\n"
                       "[DONE] Completed.\n"),
            std::string::npos)
      << r.out;
}

TEST_P(VerifyE2eTest, EachBrokenDownIsCaught) {
  // t with a key, columns and an index, made by the first migration.
  const PerDatabase base{
      "CREATE TABLE t (a INT PRIMARY KEY, b VARCHAR(10), d VARCHAR(10)); "
      "CREATE INDEX i0 ON "
      "t (b)",
      "CREATE TABLE t (a INT PRIMARY KEY, b VARCHAR(10), d VARCHAR(10)); "
      "CREATE INDEX i0 ON "
      "t (b)",
      "CREATE TABLE t (a INT PRIMARY KEY, b VARCHAR(10), d VARCHAR(10)); "
      "CREATE INDEX i0 ON "
      "t (b)"};
  // The middle text of each PerDatabase is MariaDB's, where DROP INDEX must name the table. A
  // finding that ends in ": " stops there because the database's own error text follows and
  // differs between servers.
  struct Case {
    const char* name;
    PerDatabase up, down;
    const char* finding;  // what verify says of the second migration
  } cases[] = {
      {"a down that forgets a column",
       {"ALTER TABLE t ADD COLUMN c INT", "ALTER TABLE t ADD COLUMN c INT",
        "ALTER TABLE t ADD COLUMN c INT"},
       {"", "", ""},
       ": its down does not restore the schema:\n  column t.c\n"},
      {"a down that drops another index",
       {"CREATE INDEX i1 ON t (a)", "CREATE INDEX i1 ON t (a)",
        "CREATE INDEX i1 ON t (a)"},
       {"DROP INDEX i0", "DROP INDEX i0 ON t", "DROP INDEX i0"},
       ": its down does not restore the schema:\n  index t.i0\n"},
      {"a down that fails",
       {"CREATE TABLE u (a INT)", "CREATE TABLE u (a INT)",
        "CREATE TABLE u (a INT)"},
       {"DROP TABLE nowhere", "DROP TABLE nowhere", "DROP TABLE nowhere"},
       ": its down fails: "},
      {"a down that puts back another type",
       {"ALTER TABLE t DROP COLUMN d", "ALTER TABLE t DROP COLUMN d",
        "ALTER TABLE t DROP COLUMN d"},
       {"ALTER TABLE t ADD COLUMN d VARCHAR(20)",
        "ALTER TABLE t ADD COLUMN d VARCHAR(20)",
        "ALTER TABLE t ADD COLUMN d VARCHAR(20)"},
       ": its down does not restore the schema:\n  column t.d\n"},
      {"a down that leaves the up's rows, so the up cannot run again",
       {"INSERT INTO t (a) VALUES (1)", "INSERT INTO t (a) VALUES (1)",
        "INSERT INTO t (a) VALUES (1)"},
       {"", "", ""},
       ": its up fails when run again after its down: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Migration(dir, "1", base.For(GetParam()), "DROP TABLE t");
    // Only this migration is broken. In the last case, for example, the empty down leaves the row
    // a = 1, so the second INSERT breaks the primary key although the schema itself is unchanged.
    Migration(dir, "2", c.up.For(GetParam()), c.down.For(GetParam()));
    Migration(dir, "3", "CREATE TABLE later (a INT)", "DROP TABLE later");
    RunOutput r = On(*db_, dir, {"verify"});
    EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("[SUCCESS] m/1.json.qlfen Verified"),
              std::string::npos)
        << r.out;
    // The leading newline pins the path to the start of a line, and the finding must follow it
    // directly, so a finding reported for another migration does not match.
    EXPECT_NE(r.out.find("\nm/2.json.qlfen" + std::string(c.finding)),
              std::string::npos)
        << r.out;
    // After a finding it goes on from a schema made anew.
    EXPECT_NE(r.out.find("[SUCCESS] m/3.json.qlfen Verified"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("[ERROR] 1 of 3 verified migrations do not reverse "
                         "cleanly"),
              std::string::npos)
        << r.err;
    // Only the named version is verified; those after it are not run.
    RunOutput named = On(*db_, dir, {"verify", "1"});
    EXPECT_EQ(named.exit_code, 0) << named.out << named.err;
  }
}

TEST_P(VerifyE2eTest, AnUpThatFailsStopsIt) {
  Migration(dir_, "1", "CREATE TABLE t (a INT)", "DROP TABLE t");
  // Table t still stands from migration 1 when this up runs, so the CREATE fails. That is an error
  // of the up itself, reported on stderr with exit code 1 instead of as a finding with 6.
  Migration(dir_, "2", "CREATE TABLE t (a INT)", "DROP TABLE t");
  RunOutput r = Run({"verify"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("On the scratch database, m/2.json.qlfen: "),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace quillfen::e2e
