// -schema on PostgreSQL through the built binary: one database holding
// tenants' schemas, each with its own history, checksum and lock tables,
// search_path and run lock; the schema made only with -autoCreate; drift
// on a scratch schema; other databases refuse it.
#include <chrono>
#include <string>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

// Runs the built binary on one PostgreSQL database with a different -schema from call to call,
// then reads the catalogs through db_ to see what each run left and where. A test writes
// migrations with Add, runs them with In and lists the outcome with TablesOf. The schemas of a
// test share one migration directory, so the same file is applied to each schema separately and
// recorded in that schema's own history. A schema has to be made by a run with -autoCreate before
// runs without that flag can migrate it.
class TenantSchemaE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id, const std::string& up,
           const std::string& down) {
    dir_.Write(id + ".json.qlfen", MigrationJson(id, up, down));
  }
  // Both flags go in at the front, so {"up"} for schema b becomes -color=never -schema=b up, with
  // flags ahead of the action. Color is off because the tests match whole lines of output.
  RunOutput In(const std::string& schema, std::vector<std::string> action) {
    action.insert(action.begin(), "-schema=" + schema);
    action.insert(action.begin(), "-color=never");
    return Quillfen(action);
  }
  // The name goes into a single-quoted literal as it stands, so it may hold double quotes but no
  // single quote. The fixed order lets callers compare whole lists.
  std::vector<std::string> TablesOf(const std::string& schema) {
    return db_->Column(
        "SELECT table_name FROM information_schema.tables WHERE table_schema "
        "= '" +
        schema + "' ORDER BY 1");
  }
};

INSTANTIATE_TEST_SUITE_P(Postgres, TenantSchemaE2eTest,
                         ::testing::Values(Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(TenantSchemaE2eTest, EachSchemaHoldsItsTablesAndItsHistory) {
  Add("1", "CREATE TABLE items (id INT)", "DROP TABLE items");
  // A name that must be quoted: upper case, a blank and a quote.
  const std::string odd = "Tenant \"A\"";
  RunOutput r = In(odd, {"-autoCreate", "up"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The list is compared whole, so a further table left in the schema would fail this too.
  EXPECT_EQ(TablesOf(odd), (Versions{"items", "schema_migrations",
                                     "schema_migrations_checksums"}));
  ASSERT_EQ(In("b", {"-autoCreate", "up"}).exit_code, 0);
  EXPECT_EQ(TablesOf("b"), TablesOf(odd));
  // The migration names items without a schema; an empty public shows that the name resolved to
  // the tenant's schema.
  EXPECT_EQ(TablesOf("public"), Versions{});
  // Within a quoted identifier a double quote is doubled: Tenant "A" is written "Tenant ""A""".
  EXPECT_EQ(db_->Column("SELECT version FROM \"Tenant \"\"A\"\"\"."
                        "schema_migrations"),
            Versions{"1"});

  // Each reads and reverses its own.
  ASSERT_EQ(In("b", {"down"}).exit_code, 0);
  r = In(odd, {"status"});
  EXPECT_NE(r.out.find("1  ./1.json.qlfen  applied\n"), std::string::npos)
      << r.out;
  r = In("b", {"status"});
  EXPECT_NE(r.out.find("1  ./1.json.qlfen  pending\n"), std::string::npos)
      << r.out;
  // The exact match also shows that dump leaves out the history and checksum tables and puts no
  // schema before the name.
  r = In(odd, {"dump"});
  EXPECT_EQ(r.out, "CREATE TABLE \"items\" (\n  \"id\" integer\n);\n");
}

TEST_P(TenantSchemaE2eTest, TheSearchPathIsTheSchemaAlone) {
  // A table the schema lacks is not found in public, and public's is not
  // changed.
  db_->Column("CREATE TABLE public.shared (id INT)");
  // The name is unqualified on purpose: with public still on the search_path, this ALTER would
  // find the table and succeed.
  Add("1", "ALTER TABLE shared ADD COLUMN x INT", "");
  RunOutput r = In("t", {"-autoCreate", "up"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("relation \"shared\" does not exist"), std::string::npos)
      << r.err;
  EXPECT_FALSE(db_->HasColumn("shared", "x"));
}

TEST_P(TenantSchemaE2eTest, MadeOnlyWithAutoCreate) {
  Add("1", "CREATE TABLE items (id INT)", "DROP TABLE items");
  RunOutput r = In("new", {"up"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("(the schema \"new\" does not exist in this database: "
                       "-autoCreate creates it with the history tables)"),
            std::string::npos)
      << r.err;
  r = In("new", {"create"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("[ERROR] The schema \"new\" does not exist in "
                       "database \"" +
                       db_->settings().database +
                       "\": -autoCreate creates it with the history "
                       "tables.\n"),
            std::string::npos)
      << r.out;
  // Read-only actions find nothing applied and make nothing.
  r = In("new", {"status"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("does not exist yet"), std::string::npos);
  // Asked after up, create and status, so the zero covers all three runs without -autoCreate.
  EXPECT_EQ(db_->Column("SELECT count(*) FROM pg_namespace WHERE nspname = "
                        "'new'"),
            Versions{"0"});
  ASSERT_EQ(In("new", {"-autoCreate", "create"}).exit_code, 0);
  EXPECT_EQ(TablesOf("new"),
            (Versions{"schema_migrations", "schema_migrations_checksums"}));
}

TEST_P(TenantSchemaE2eTest, TwoSchemasNeverWaitForEachOthersLock) {
  // The later runs on a do not pass -autoCreate, so its schema and history must exist first.
  ASSERT_EQ(In("a", {"-autoCreate", "create"}).exit_code, 0);
  // Too long for the pipe, the statement leaves the run stuck holding a's
  // run lock.
  Add("1", "CREATE TABLE t1 (a INT) /*" + std::string(300000, 'x') + "*/", "");
  std::vector<std::string> stuck_args =
      Args({"-color=never", "-schema=a", "up"});
  BackgroundRun stuck(stuck_args, dir_.path(), Input(),
                      BackgroundRun::Stdout::kUnreadPipe);
  // The other runs may start only once this one is blocked; earlier, it might not hold the lock
  // yet.
  ASSERT_TRUE(stuck.WaitUntilStdoutBlocks(std::chrono::seconds(30)));
  // With a timeout of 0 a run does not wait for a held lock, so b's success means its lock is a
  // different one. The refusal of the second run on a proves that the stuck run really held a lock
  // meanwhile.
  RunOutput b = In("b", {"-autoCreate", "-lockTimeout=0", "up"});
  EXPECT_EQ(b.exit_code, 0) << b.out << b.err;
  RunOutput a = In("a", {"-lockTimeout=0", "up"});
  EXPECT_EQ(a.exit_code, 1);
  EXPECT_NE(a.out.find("of database \"" + db_->settings().database +
                       "\", schema \"a\" (history table "
                       "\"schema_migrations\"): another run still holds it"),
            std::string::npos)
      << a.out;
  // Its pipe is never read, so the run would not end by itself.
  stuck.Kill();
}

TEST_P(TenantSchemaE2eTest, DriftReplaysOnAScratchSchema) {
  Add("1", "CREATE TABLE items (id INT)", "DROP TABLE items");
  ASSERT_EQ(In("t", {"-autoCreate", "up"}).exit_code, 0);
  RunOutput r = In("t", {"drift"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Changed behind the tool's back: replaying migration 1 gives items only id, so by_hand is the
  // difference drift must report.
  db_->Column("ALTER TABLE t.items ADD COLUMN by_hand INT");
  r = In("t", {"drift"});
  EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
  EXPECT_NE(r.out.find("column items.by_hand\n"), std::string::npos) << r.out;
  // The scratch schemas went with their runs, and no database was made.
  EXPECT_EQ(db_->Column("SELECT count(*) FROM pg_namespace WHERE nspname "
                        "LIKE 'quillfen_scratch_%'"),
            Versions{"0"});
}

TEST_P(TenantSchemaE2eTest, OtherDatabasesRefuseASchema) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"NO_COLOR=1"};
  RunOutput r = RunQuillfen(
      {"-dbType=sqlite3", "-d", "a.db", "-schema=s", "status"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "[ERROR] The schema \"s\" is set (-schema, QUILLFEN_SCHEMA or "
            "Schema in the configuration file), but a schema applies to "
            "PostgreSQL only: on MySQL/MariaDB each database is a schema of "
            "its own (name it with -d or a URL), and SQLite has none.\n");
  // From here the schema comes from the environment instead of the flag, and it stays set for the
  // list call below.
  options.env.push_back("QUILLFEN_SCHEMA=s");
  r = RunQuillfen({"-url=mysql://u@127.0.0.1/x", "up"}, options);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // Actions that connect nowhere do not mind it.
  r = RunQuillfen({"-dbType=sqlite3", "list", "dt", "sqlite"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace quillfen::e2e
