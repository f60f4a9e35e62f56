// Zero-setup and quiet runs through the built binary on SQLite, MariaDB and
// PostgreSQL: -autoCreate (and its variable and setting) making the history
// and checksum tables where they are missing, and -quiet's one line per
// migration and per pass.
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class ZeroSetupE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id) {
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (a INT)",
                             "DROP TABLE t" + id));
  }
  static std::string Path(const std::string& id) {
    return "./" + id + ".json.qlfen";
  }
  RunOutput QuillfenWith(const std::vector<std::string>& action,
                         const std::vector<std::string>& env) {
    RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = Input();
    options.env = env;
    return RunQuillfen(Args(action), options);
  }
  // Drops the history and checksum tables, as on a database never migrated.
  void DropTables() {
    Result<std::unique_ptr<Connection>> c = db_->Connect();
    ASSERT_TRUE(c.ok()) << c.status().message();
    for (const char* table :
         {"schema_migrations", "schema_migrations_checksums"}) {
      ASSERT_TRUE((*c)->Execute(std::string("DROP TABLE ") + table).ok());
    }
  }
  bool HasTables() {
    return db_->HasTable("schema_migrations") &&
           db_->HasTable("schema_migrations_checksums");
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, ZeroSetupE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

const std::string kCreated =
    "Created the history table schema_migrations and its checksum table "
    "schema_migrations_checksums.";

// Durations vary: "in 0.4 s" reads as "in T s".
std::string Timeless(const std::string& text) {
  return std::regex_replace(text, std::regex(" in [0-9]+\\.[0-9] s"),
                            " in T s");
}

TEST_P(ZeroSetupE2eTest, AutoCreateMakesTheTablesWhereMissing) {
  Add("1");
  Add("2");
  // The first deploy of "create && up" makes them, every later one finds
  // them and goes on.
  RunOutput create = Quillfen({"-autoCreate", "create"});
  EXPECT_EQ(create.exit_code, 0) << create.err;
  EXPECT_EQ(create.out, Prompt() + Done());
  EXPECT_NE(create.err.find("Table Created Successfully."), std::string::npos);
  RunOutput again = Quillfen({"-autoCreate", "create"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, Prompt() +
                           Info("The history table schema_migrations and its "
                                "checksum table schema_migrations_checksums "
                                "exist already.") +
                           Done());
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Quillfen({"create"}).exit_code, 1) << "plain create as before";

  // Each action that writes the history, and each way to ask for it.
  DropTables();
  RunOutput up = QuillfenWith({"up"}, {"QUILLFEN_AUTOCREATE=1"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_TRUE(up.out.starts_with(Prompt() + Info("Reading migration files...") +
                                 Info(kCreated) + RunningPiece(Path("1"))))
      << up.out;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  RunOutput up_again = Quillfen({"-autoCreate", "up"});
  EXPECT_EQ(up_again.out.find("Created"), std::string::npos) << up_again.out;

  DropTables();
  dir_.Write("quillfen.conf.json", R"({"AutoCreate": "true"})");
  RunOutput mark = Quillfen({"mark", "1"});
  EXPECT_EQ(mark.exit_code, 0) << mark.err;
  EXPECT_EQ(mark.out, Prompt() + Info(kCreated) +
                          Success(Path("1") + " Marked as applied (not run).") +
                          Done());
  EXPECT_EQ(Recorded(), Versions{"1"});

  DropTables();
  RunOutput baseline = Quillfen({"baseline", "2"});
  EXPECT_EQ(baseline.exit_code, 0) << baseline.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_EQ(Count(baseline.out, Info(kCreated)), 1u) << baseline.out;

  DropTables();
  RunOutput down = Quillfen({"down"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(down.out, Prompt() + Info("Reading migration files...") +
                          Info(kCreated) + Done());
  EXPECT_TRUE(HasTables());

  // A flag given off wins over the setting: the run fails as it always did.
  DropTables();
  RunOutput off = Quillfen({"-autoCreate=false", "redo"});
  EXPECT_EQ(off.exit_code, 1);
  EXPECT_FALSE(HasTables());
}

// What a rehearsal made is rolled back, the tables it made included, and a
// dry run makes nothing.
TEST_P(ZeroSetupE2eTest, PreviewsLeaveNoTableBehind) {
  Add("1");
  if (GetParam() != Server::kMariaDb) {
    RunOutput rehearsal = Quillfen({"-autoCreate", "-rehearse", "up"});
    EXPECT_EQ(rehearsal.exit_code, 0) << rehearsal.err;
    EXPECT_NE(rehearsal.out.find(Info(kCreated)), std::string::npos)
        << rehearsal.out;
    EXPECT_FALSE(db_->HasTable("schema_migrations"));
  }
  // (A dry run opens an SQLite file read-only: the rehearsal made it.)
  RunOutput dry = Quillfen({"-autoCreate", "-dryRun", "up"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out.find(kCreated), std::string::npos) << dry.out;
  EXPECT_FALSE(db_->HasTable("schema_migrations"));
  EXPECT_FALSE(db_->HasTable("t1"));
}

TEST_P(ZeroSetupE2eTest, QuietRunsSayOneLinePerMigrationAndPass) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("2");
  RunOutput up = Quillfen({"-quiet", "up"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_EQ(Timeless(up.out),
            Prompt() + Success(Path("1") + " Migrated UP in T s.") +
                Success(Path("2") + " Migrated UP in T s.") +
                Info("Applied 2 migrations in T s (0 already applied)") +
                Done());
  EXPECT_EQ(up.err, "");

  Add("3");
  RunOutput more = QuillfenWith({"up"}, {"QUILLFEN_QUIET=true"});
  EXPECT_EQ(Timeless(more.out),
            Prompt() + Success(Path("3") + " Migrated UP in T s.") +
                Info("Applied 1 migration in T s (2 already applied)") +
                Done());
  RunOutput none = Quillfen({"-quiet", "up", "1", "2"});
  EXPECT_EQ(none.out, Prompt() + Info("Nothing to apply (2 applied)") + Done());

  RunOutput redo = Quillfen({"-quiet", "redo"});
  EXPECT_EQ(Timeless(redo.out),
            Prompt() + Success(Path("3") + " Migrated DOWN in T s.") +
                Info("Reversed 1 migration in T s (2 still applied)") +
                Success(Path("3") + " Migrated UP in T s.") +
                Info("Applied 1 migration in T s (2 already applied)") +
                Done());
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));

  // The failing migration is named, as no [RUNNING] line names it.
  dir_.Write("4.json.qlfen", MigrationJson("4", "CREATE TABLE t1 (a INT)", ""));
  RunOutput failing = Quillfen({"-quiet", "up"});
  EXPECT_EQ(failing.exit_code, 1);
  EXPECT_EQ(failing.out, Prompt());
  EXPECT_NE(failing.err.find(Path("4")), std::string::npos) << failing.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
}

}  // namespace
}  // namespace quillfen::e2e
