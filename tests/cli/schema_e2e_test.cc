// dump, -schemaFile and drift through the built binary on SQLite, MariaDB
// and PostgreSQL.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "schema_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Drives the built binary against scratch databases to check how dump prints a schema as SQL, when
// -schemaFile rewrites its file, and how drift compares a live schema with the one the migrations
// make. The dump fixture creates its database and adds a table migration and an index migration,
// but leaves it to the tests to apply them with up. The drift tests apply their migrations first,
// then change the database beside the binary through Exec and read the verdict from exit codes,
// messages or JSON. In those checks exit code 6 means drift was found, 0 none, and 2 that the
// arguments were refused.
class DumpE2eTest : public SchemaE2eTest {
 protected:
  void SetUp() override {
    SchemaE2eTest::SetUp();
    // An ASSERT or a skip in the base SetUp returns from that function only, so without this check
    // the commands below would run on a fixture that was not set up.
    if (HasFatalFailure() || IsSkipped()) return;
    dir_.Write("m/.keep", "");
    ASSERT_EQ(Run({"create"}).exit_code, 0);
    for (std::vector<std::string> add :
         {std::vector<std::string>{"add", "create_table", "users", "id:int:pk",
                                   "email:varchar(100):notnull"},
          {"add", "add_index", "users", "email"}}) {
      ASSERT_EQ(Run(add).exit_code, 0);
    }
  }
  // A failed dump is a non-fatal failure here, so the test goes on and compares whatever was
  // printed.
  std::string Dump() {
    RunOutput r = Run({"dump"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, DumpE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(DumpE2eTest, DumpIsTheOnlyOutputOrAFileWrittenWhole) {
  ASSERT_EQ(Run({"up"}).exit_code, 0);
  const std::string dump = Dump();
  // The SQL has to be the first thing on standard output, with no prompt or status line before it,
  // so that the output can be redirected into a file.
  EXPECT_TRUE(dump.starts_with("CREATE TABLE ")) << dump;
  EXPECT_NE(dump.find("CREATE INDEX "), std::string::npos) << dump;
  EXPECT_EQ(dump.find("schema_migrations"), std::string::npos) << dump;

  RunOutput to_file = Run({"dump", "schema.sql"});
  EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
  // The file must match standard output byte for byte, so the [INFO] and [DONE] lines of this run
  // must not end up in it.
  EXPECT_EQ(dir_.Read("schema.sql"), dump);
  EXPECT_NE(to_file.out.find("[INFO] Wrote the schema (1 table, 1 index) to "
                             "schema.sql.\n[DONE] Completed.\n"),
            std::string::npos)
      << to_file.out;

  RunOutput unwritable = Run({"dump", "missing/schema.sql"});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_NE(unwritable.out.find("write missing/schema.sql: no such file"),
            std::string::npos)
      << unwritable.out;
  EXPECT_EQ(Run({"dump", "a", "b"}).exit_code, 2);
}

// Uses the text "old" as a marker: as long as it is still in the file, no run has rewritten it.
// The later steps compare the file with a fresh dump instead, once with the table alone and once
// with table and index.
TEST_P(DumpE2eTest, SchemaFileFollowsEveryRunThatChangesTheSchema) {
  RunOutput up = Run({"-schemaFile=schema.sql", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_NE(up.out.find("[INFO] Wrote the schema (1 table, 1 index) to "
                        "schema.sql.\n[DONE] Completed.\n"),
            std::string::npos)
      << up.out;
  const std::string both = Dump();
  EXPECT_EQ(dir_.Read("schema.sql"), both);

  // Runs that change nothing leave the file alone; without the flag there
  // is none.
  dir_.Write("schema.sql", "old");
  // Both migrations are applied by now, so this up finds nothing to do; the dry run after it has
  // something to reverse but must not do it.
  EXPECT_EQ(Run({"-schemaFile=schema.sql", "up"}).exit_code, 0);
  EXPECT_EQ(Run({"-schemaFile=schema.sql", "-dryRun", "down"}).exit_code, 0);
  EXPECT_EQ(dir_.Read("schema.sql"), "old");
  EXPECT_EQ(Run({"down"}).exit_code, 0);
  EXPECT_EQ(dir_.Read("schema.sql"), "old");

  // The down without the flag took the index away, so this up puts it back. The next down, now
  // with the flag, reverses the index again and must write a schema of the table alone.
  EXPECT_EQ(Run({"up"}).exit_code, 0);
  EXPECT_EQ(Run({"-schemaFile=schema.sql", "down"}).exit_code, 0);
  const std::string one = Dump();
  EXPECT_NE(one, both);
  EXPECT_EQ(dir_.Read("schema.sql"), one);
  // Redo reverses the table and applies both migrations again.
  EXPECT_EQ(Run({"-schemaFile=schema.sql", "redo"}).exit_code, 0);
  EXPECT_EQ(dir_.Read("schema.sql"), both);
}

// drift: the migrations, a clean target, then each seeded change on a
// target of its own.
class DriftE2eTest : public SchemaE2eTest {
 protected:
  // The binary runs on the fixture's own database here, but just to generate files: the target
  // databases are passed to On separately. The hand-written id is far above the generated
  // versions, so orders comes after users, which its foreign key needs. Together these are the 3
  // migrations the drift messages count.
  void WriteMigrations(const TempDir& dir) {
    ASSERT_EQ(On(*db_, dir,
                 {"add", "create_table", "users", "id:int:pk",
                  "email:varchar(100)", "score:int:default=0"})
                  .exit_code,
              0);
    ASSERT_EQ(On(*db_, dir, {"add", "add_index", "users", "email"}).exit_code,
              0);
    Migration(dir, "99990101000000",
              "CREATE TABLE orders (id INT PRIMARY KEY, user_id INT, "
              "CONSTRAINT orders_user FOREIGN KEY (user_id) REFERENCES "
              "users(id))",
              "DROP TABLE orders");
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, DriftE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// SQLite changes a column or a key only by making the table anew.
const char kSqliteUsers[] =
    "CREATE TABLE u2 (id INT PRIMARY KEY, email %s, score INT DEFAULT %s);"
    "DROP TABLE users; ALTER TABLE u2 RENAME TO users;"
    "CREATE INDEX idx_email ON users (email)";

// Each replace fills the first placeholder still left, so the order of the two calls decides which
// value goes where: "TEXT(200)" and "0" give "email TEXT(200), score INT DEFAULT 0". The email
// text must not contain a placeholder itself. The template creates idx_email again because
// dropping the old table drops its index, which drift would list as a second difference.
std::string SqliteUsers(const std::string& email, const std::string& score) {
  std::string sql = kSqliteUsers;
  sql.replace(sql.find("%s"), 2, email);
  sql.replace(sql.find("%s"), 2, score);
  return sql;
}

// Every seed must cause exactly one difference on all three servers. A seed that rebuilds a SQLite
// table therefore has to repeat the rest of it unchanged: the default seed passes TEXT(100) for
// email so that the score column alone differs.
TEST_P(DriftE2eTest, FindsEachSeededChangeAndNothingOnACleanTarget) {
  struct Seed {
    const char* name;
    PerDatabase sql;
    const char* object;  // the one difference drift lists
  } seeds[] = {
      {"a column added by hand",
       {"ALTER TABLE users ADD COLUMN nick VARCHAR(30)",
        "ALTER TABLE users ADD COLUMN nick VARCHAR(30)",
        "ALTER TABLE users ADD COLUMN nick VARCHAR(30)"},
       "column users.nick\n  expected: (none)\n"},
      {"a type changed",
       {SqliteUsers("TEXT(200)", "0"),
        "ALTER TABLE users MODIFY email VARCHAR(200)",
        "ALTER TABLE users ALTER COLUMN email TYPE VARCHAR(200)"},
       "column users.email\n"},
      {"an index dropped",
       {"DROP INDEX idx_email", "DROP INDEX idx_email ON users",
        "DROP INDEX idx_email"},
       "index users.idx_email\n"},
      {"a default changed",
       {SqliteUsers("TEXT(100)", "5"),
        "ALTER TABLE users ALTER COLUMN score SET DEFAULT 5",
        "ALTER TABLE users ALTER COLUMN score SET DEFAULT 5"},
       "column users.score\n"},
      {"a foreign key removed",
       {"CREATE TABLE o2 (id INT PRIMARY KEY, user_id INT); DROP TABLE "
        "orders; ALTER TABLE o2 RENAME TO orders",
        "ALTER TABLE orders DROP FOREIGN KEY orders_user",
        "ALTER TABLE orders DROP CONSTRAINT orders_user"},
       "foreign key orders."},
  };
  TempDir dir;
  dir.Write("m/.keep", "");
  ASSERT_NO_FATAL_FAILURE(WriteMigrations(dir));
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    // A new database per seed keeps the changes apart; on a shared one the second seed would
    // already show two differences.
    std::unique_ptr<ScratchDatabase> target = Another();
    ASSERT_TRUE(target->status().ok());
    ASSERT_EQ(On(*target, dir, {"create"}).exit_code, 0);
    ASSERT_EQ(On(*target, dir, {"up"}).exit_code, 0);
    RunOutput clean = On(*target, dir, {"drift"});
    EXPECT_EQ(clean.exit_code, 0) << clean.out << clean.err;
    // MariaDB keeps an index for the foreign key.
    EXPECT_NE(clean.out.find("[INFO] No drift: the database's schema is the "
                             "one its 3 migrations make (2 tables, "),
              std::string::npos)
        << clean.out;

    ASSERT_NO_FATAL_FAILURE(Exec(*target, seed.sql.For(GetParam())));
    RunOutput drift = On(*target, dir, {"drift"});
    EXPECT_EQ(drift.exit_code, 6) << drift.out << drift.err;
    // Each listed difference has one "expected:" line, so counting those lines counts the
    // differences.
    EXPECT_EQ(Count(drift.out, "\n  expected: "), 1u) << drift.out;
    // The leading newline ties the match to the start of a line. The foreign key seed stops after
    // "orders.", which leaves the rest of the name open.
    EXPECT_NE(drift.out.find("\n" + std::string(seed.object)),
              std::string::npos)
        << drift.out;
    EXPECT_NE(drift.err.find("[ERROR] Drift: 1 difference between the "
                             "database's schema and the one its 3 migrations "
                             "make.\n"),
              std::string::npos)
        << drift.err;
  }
}

TEST_P(DriftE2eTest, JsonListsTheDifferencesAndLeavesPendingOnesOut) {
  dir_.Write("m/.keep", "");
  ASSERT_NO_FATAL_FAILURE(WriteMigrations(dir_));
  ASSERT_EQ(Run({"create"}).exit_code, 0);
  ASSERT_EQ(Run({"up"}).exit_code, 0);
  // Written after up, so it stays pending. Were it replayed too, the table later would be expected
  // but not found, and there would be two differences instead of one.
  Migration(dir_, "99990202000000", "CREATE TABLE later (a INT)",
            "DROP TABLE later");
  ASSERT_NO_FATAL_FAILURE(Exec(*db_, "CREATE TABLE extra (a INT)"));

  RunOutput r = Run({"drift", "--json"});
  EXPECT_EQ(r.exit_code, 6) << r.err;
  // With exceptions turned off, bad input gives a discarded value, which has to be ruled out
  // before any key is read. Parsing the whole output also shows that no other text is mixed into
  // it.
  const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  EXPECT_EQ(doc["drift"], true);
  EXPECT_EQ(doc["migrations_replayed"], 3);
  EXPECT_EQ(doc["pending_left_out"], nlohmann::json::array({"99990202000000"}));
  ASSERT_EQ(doc["differences"].size(), 1u) << r.out;
  EXPECT_EQ(doc["differences"][0]["object"], "table extra");
  // Null means the migrations do not make this object at all; "found" then describes the table by
  // its one column.
  EXPECT_EQ(doc["differences"][0]["expected"], nullptr);
  EXPECT_EQ(doc["differences"][0]["found"], "(a)");

  EXPECT_EQ(Run({"drift", "--yaml"}).exit_code, 2);
}

}  // namespace
}  // namespace quillfen::e2e
