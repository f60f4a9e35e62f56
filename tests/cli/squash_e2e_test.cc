// squash through the built binary: what databases that applied all, some
// or none of the originals make of the baseline on SQLite, MariaDB and
// PostgreSQL, a one-table schema in neutral records, the refusals, and a
// squash of 300 migrations.
#include <string>
#include <vector>

#include "document/codec.h"
#include "gtest/gtest.h"
#include "platform/files.h"
#include "schema_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Checks that squash replaces a run of migrations with one baseline without changing the schema
// they make, mostly by comparing dumps taken before and after. Tests write migrations into dir_/m,
// apply them to one or more databases, squash up to a chosen version, and then run further
// commands from the same directory. Because the databases share that directory but keep their own
// record of what was applied, the same baseline can count as applied on one, be pending on another
// and be refused on a third. The order matters: a database that is to hold the originals must
// apply them before the squash moves their files away.
class SquashE2eTest : public SchemaE2eTest {
 protected:
  // Generates `add` sub-actions in dir_/m and returns their versions.
  Versions Generate(const std::vector<std::vector<std::string>>& adds) {
    dir_.Write("m/.keep", "");
    Versions versions;
    for (std::vector<std::string> add : adds) {
      // The callers leave out the leading "add", so it is put in front here; the loop works on a
      // copy, and the caller's lists stay as they are.
      add.insert(add.begin(), "add");
      RunOutput r = Run(add);
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      // "m/<version>.json.qlfen", after the password prompt
      const size_t at = r.out.find("m/") + 2;
      // Takes the text between "m/" and the next dot, so "m/1001.json.qlfen" gives "1001".
      // Versions are returned in the order of the calls, which makes v[0] the oldest.
      versions.push_back(r.out.substr(at, r.out.find('.', at) - at));
    }
    return versions;
  }
  // Reads any database with this test's directory and settings, so two dumps differ only if the
  // schemas do.
  std::string DumpOf(const ScratchDatabase& db) {
    RunOutput r = On(db, dir_, {"dump"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  std::string File(const std::string& v) { return "m/" + v + ".json.qlfen"; }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, SquashE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// Follows three databases through one squash: db_ has applied all four migrations, partial just
// the first, and fresh is created afterwards with none. The dump in full, taken before the squash,
// is what the other two must arrive at.
TEST_P(SquashE2eTest, DatabasesThatAppliedTheOriginalsCountTheBaseline) {
  const Versions v =
      Generate({{"create_table", "users", "id:int:pk", "name:varchar(20)"},
                {"add_column", "users", "age:int:default=0"},
                {"add_index", "users", "name"}});
  Migration(dir_, "99990101000000", "CREATE TABLE later (a INT)",
            "DROP TABLE later");
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ASSERT_EQ(Run({"up"}).exit_code, 0);
  const std::string full = DumpOf(*db_);
  std::unique_ptr<ScratchDatabase> partial = Another();
  ASSERT_EQ(On(*partial, dir_, {"create"}).exit_code, 0);
  ASSERT_EQ(On(*partial, dir_, {"up", v[0]}).exit_code, 0);

  // Squashing up to v[2] takes in the three generated migrations and leaves the later one, with
  // its higher id, as a file of its own.
  RunOutput squash = Run({"squash", v[2]});
  ASSERT_EQ(squash.exit_code, 0) << squash.out << squash.err;
  const std::string moved = "m/squashed/" + v[2] + "/";
  EXPECT_NE(squash.out.find("[SUCCESS] " + File(v[2]) +
                            " Baseline written (the database's SQL): it "
                            "makes the schema of the 3 migrations it "
                            "replaces, which were moved to " +
                            moved + "."),
            std::string::npos)
      << squash.out;
  // The baseline takes over the version and file name of v[2], so the original v[2] must be found
  // in the moved directory as well, not just the two older ones.
  for (const std::string& version : v) {
    EXPECT_TRUE(PathExists(dir_.File(moved + version + ".json.qlfen")));
  }
  EXPECT_FALSE(PathExists(dir_.File(File(v[0]))));
  EXPECT_NE(dir_.Read(moved + "squash.json").find("\"" + v[0] + "\""),
            std::string::npos);

  // All applied: nothing modified, nothing to run, no drift.
  RunOutput status = Run({"status", "--exit-code"});
  EXPECT_EQ(status.exit_code, 0) << status.out;
  EXPECT_NE(status.out.find(v[0] + "  " + moved + v[0] +
                            ".json.qlfen  applied (squashed)\n"),
            std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find(v[2] + "  " + File(v[2])), std::string::npos);
  // Four versions are recorded: three originals and the later one. Two count as squashed, v[0] and
  // v[1], since v[2] is now shown as the baseline in m.
  EXPECT_NE(status.out.find("[INFO] 4 applied, 0 pending. 2 squashed.\n"),
            std::string::npos)
      << status.out;
  RunOutput up = Run({"up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_EQ(up.out.find("Executing"), std::string::npos) << up.out;
  EXPECT_EQ(Run({"drift"}).exit_code, 0);

  // None applied: the baseline and what follows make the same schema.
  std::unique_ptr<ScratchDatabase> fresh = Another();
  ASSERT_EQ(On(*fresh, dir_, {"create"}).exit_code, 0);
  ASSERT_EQ(On(*fresh, dir_, {"up"}).exit_code, 0);
  EXPECT_EQ(DumpOf(*fresh), full);

  // Reversing: the baseline's down where it was applied, the originals'
  // where they were.
  EXPECT_EQ(On(*fresh, dir_, {"down", "2"}).exit_code, 0);
  EXPECT_EQ(DumpOf(*fresh), "");
  // The same command on db_ would reverse the later migration and then reach the baseline, whose
  // down does not fit a database that applied the originals separately.
  RunOutput past = Run({"down", "2"});
  EXPECT_EQ(past.exit_code, 1) << past.out;
  EXPECT_NE(past.err.find(File(v[2]) +
                          " is the baseline of a squash, and this database "
                          "applied the 3 migrations it replaced one by one"),
            std::string::npos)
      << past.err;
  EXPECT_NE(past.err.find("\n  quillfen -migDir=" + moved + " down\n"),
            std::string::npos)
      << past.err;
  // Refused before anything ran: the later migration is still applied.
  EXPECT_NE(DumpOf(*db_).find("later"), std::string::npos);
  // Follows the advice in the message: first the later migration from m, then the three originals
  // from the moved directory. The second -migDir comes after the one On puts first, and it is the
  // one that takes effect.
  EXPECT_EQ(Run({"down"}).exit_code, 0);
  EXPECT_EQ(Run({"-migDir=" + moved, "down", "3"}).exit_code, 0);
  EXPECT_EQ(DumpOf(*db_), "");

  // Some applied: the baseline is refused until the originals are done.
  RunOutput refused = On(*partial, dir_, {"up"});
  EXPECT_EQ(refused.exit_code, 1) << refused.out;
  EXPECT_NE(refused.err.find(File(v[2]) +
                             " is the baseline of a squash of 3 migrations, "
                             "of which this database has applied 1 (" +
                             v[0] + ")"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("\n  quillfen -migDir=" + moved + " up\n"),
            std::string::npos)
      << refused.err;
  // Applies the two originals partial still lacks. After that the baseline counts as applied, and
  // the plain up has just the later migration left to run.
  EXPECT_EQ(On(*partial, dir_, {"-migDir=" + moved, "up"}).exit_code, 0);
  EXPECT_EQ(On(*partial, dir_, {"up"}).exit_code, 0);
  EXPECT_EQ(DumpOf(*partial), full);
  EXPECT_EQ(On(*partial, dir_, {"status", "--exit-code"}).exit_code, 0);
}

// Both migrations concern a single table, and the baseline must then describe it in records with
// no SQL text in them. Applying it to a new database shows that the records lose nothing: the
// unique name, the default and the added column must all come back in the dump.
TEST_P(SquashE2eTest, OneTableIsWrittenInNeutralRecords) {
  const Versions v =
      Generate({{"create_table", "users", "id:int:pk",
                 "name:varchar(20):notnull:unique", "n:int:default=3"},
                {"add_column", "users", "e:varchar(10)"}});
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ASSERT_EQ(Run({"up"}).exit_code, 0);
  const std::string dump = DumpOf(*db_);
  RunOutput squash = Run({"squash", v[1]});
  ASSERT_EQ(squash.exit_code, 0) << squash.out << squash.err;
  EXPECT_NE(squash.out.find("Baseline written (neutral records)"),
            std::string::npos)
      << squash.out;
  const std::string baseline = dir_.Read(File(v[1]));
  EXPECT_NE(baseline.find("\"createTable\""), std::string::npos) << baseline;
  EXPECT_EQ(baseline.find("\"sql\""), std::string::npos) << baseline;
  std::unique_ptr<ScratchDatabase> fresh = Another();
  ASSERT_EQ(On(*fresh, dir_, {"create"}).exit_code, 0);
  ASSERT_EQ(On(*fresh, dir_, {"up"}).exit_code, 0);
  EXPECT_EQ(DumpOf(*fresh), dump);
}

// What does not depend on the database, and what must stay quick, on
// SQLite only.
class SquashSqliteE2eTest : public SquashE2eTest {};

// A derived fixture is a test suite of its own and needs its own instantiation; the tests of the
// base fixture are not run again through it.
INSTANTIATE_TEST_SUITE_P(Sqlite, SquashSqliteE2eTest,
                         ::testing::Values(Server::kSqlite),
                         ::quillfen::testing::ServerParamName);

TEST_P(SquashSqliteE2eTest, RefusesWhatItCannotProveAndMovesNothing) {
  const Versions v = Generate({{"create_table", "t", "a:int"}});
  Migration(dir_, "99990101000000", "INSERT INTO t (a) VALUES (1)",
            "DELETE FROM t");
  // Nothing has been applied to db_ in this test, so the refusal does not depend on rows in that
  // database. The row comes from the INSERT among the two migrations to squash.
  RunOutput rows = Run({"squash", "99990101000000"});
  EXPECT_EQ(rows.exit_code, 1);
  EXPECT_NE(rows.err.find("[ERROR] The migrations to squash leave rows in 1 "
                          "table (t), which a baseline of their schema would "
                          "not insert: nothing was squashed.\n"),
            std::string::npos)
      << rows.err;
  EXPECT_FALSE(PathExists(dir_.File("m/squashed")));

  RunOutput none = Run({"squash", "12345"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.out.find("No migration file for version 12345: "
                          "m/12345.json.qlfen"),
            std::string::npos)
      << none.out;
  EXPECT_EQ(Run({"squash"}).exit_code, 2);

  // Stopping at v[0] leaves the INSERT out of the squash, so this one succeeds. The repeat is
  // refused because the directory for the moved files, named after the version, is already there.
  ASSERT_EQ(Run({"squash", v[0]}).exit_code, 0);
  RunOutput again = Run({"squash", v[0]});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("m/squashed/" + v[0] + "/ exists already"),
            std::string::npos)
      << again.err;
}

// 300 migrations as the generator writes them: tables, columns added to
// them and indexes on them.
::quillfen::Migration Generated(int i) {
  ::quillfen::Migration m;
  // Adding i keeps the ids rising at the same length, so version order is the order of i.
  m.ID = std::to_string(20150101000000 + i);
  // Three numbers in a row share a table: 3 creates t1, 4 adds column c4 to it and 5 indexes c4.
  // That is why the index case names its column with i - 1.
  const std::string t = "t" + std::to_string(i / 3);
  switch (i % 3) {
    case 0:
      m.Up.CreateTable.push_back({t, {{"id", "int", "", "", "true"}}});
      m.Down.DropTable.push_back({t});
      break;
    case 1:
      m.Up.AddColumn.push_back({t, {{"c" + std::to_string(i), "varchar(20)"}}});
      m.Down.DropColumn.push_back({t, {{"c" + std::to_string(i), ""}}});
      break;
    default:
      m.Up.AddIndex.push_back({t, "", {{"c" + std::to_string(i - 1), ""}}});
      m.Down.DropIndex.push_back({t, "", {{"c" + std::to_string(i - 1), ""}}});
  }
  return m;
}

TEST_P(SquashSqliteE2eTest, SquashOf300MigrationsReplaysToAnIdenticalDump) {
  for (int i = 0; i < 300; ++i) {
    const ::quillfen::Migration m = Generated(i);
    dir_.Write(File(m.ID), EncodeJson(m));
  }
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ASSERT_EQ(Run({"up"}).exit_code, 0);
  const std::string originals = DumpOf(*db_);
  // One migration in three creates a table, so 300 of them make 100.
  EXPECT_EQ(Count(originals, "CREATE TABLE"), 100u);

  // Number 298 adds column c298 to t99, and 299, the index on that column, stays outside the
  // squash. The baseline thus replaces 0 to 298, which is 299 migrations, and a new database
  // executes two files.
  RunOutput squash = Run({"squash", Generated(298).ID});
  ASSERT_EQ(squash.exit_code, 0) << squash.out << squash.err;
  EXPECT_NE(squash.out.find("the 299 migrations it replaces"),
            std::string::npos);
  std::unique_ptr<ScratchDatabase> fresh = Another();
  ASSERT_EQ(On(*fresh, dir_, {"create"}).exit_code, 0);
  RunOutput up = On(*fresh, dir_, {"up"});
  EXPECT_EQ(Count(up.out, "Executing"), 2u) << up.out;
  EXPECT_EQ(DumpOf(*fresh), originals);
  // db_ applied the originals one by one and must still have nothing pending after the squash.
  EXPECT_EQ(Run({"status", "--exit-code"}).exit_code, 0);
}

}  // namespace
}  // namespace quillfen::e2e
