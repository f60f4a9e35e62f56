// First runs against a database that has only its history table, started
// at the same moment through the built binary on SQLite, MariaDB and
// PostgreSQL: each makes the companion tables it misses (the lock table of
// -lockMode=table, the checksum table) while the others may be making them
// too, and none fails on the others' doing.
#include <memory>
#include <string>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

constexpr int kRuns = 4;
constexpr int kRounds = 3;

class CompanionTablesE2eTest : public DatabaseE2eTest {
 protected:
  void Sql(const std::string& sql) {
    if (probe_ == nullptr) {
      Result<std::unique_ptr<Connection>> c = db_->Connect();
      ASSERT_TRUE(c.ok()) << c.status().message();
      probe_ = std::move(*c);
    }
    CallOutcome outcome = probe_->Execute(sql);
    ASSERT_TRUE(outcome.ok()) << sql << ": " << outcome.status.message();
  }
  std::unique_ptr<Connection> probe_;
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, CompanionTablesE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(CompanionTablesE2eTest, ConcurrentFirstRunsMakeThemWithoutFailing) {
  Versions ids;
  for (int i = 1; i <= 5; ++i) {
    ids.push_back(std::to_string(i));
    dir_.Write(
        ids.back() + ".json.qlfen",
        MigrationJson(ids.back(), "CREATE TABLE t" + ids.back() + " (a INT)",
                      "DROP TABLE t" + ids.back()));
  }
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Back to a database with the history table alone.
    Sql("DROP TABLE IF EXISTS schema_migrations_checksums");
    Sql("DROP TABLE IF EXISTS schema_migrations_lock");
    Sql("DELETE FROM schema_migrations");
    for (const std::string& id : ids) Sql("DROP TABLE IF EXISTS t" + id);
    probe_.reset();  // SQLite: no connection of ours holds the file

    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.push_back(std::make_unique<BackgroundRun>(
          Args({"-lockMode=table", "-lockTimeout=60", "up"}), dir_.path(),
          Input()));
    }
    std::string out;
    for (auto& run : runs) {
      RunOutput r = run->Wait();
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      out += r.out;
    }
    EXPECT_EQ(Count(out, Done()), static_cast<size_t>(kRuns));
    EXPECT_EQ(Count(out, "Created the checksum table"), 1u) << out;
    for (const std::string& id : ids) {
      EXPECT_EQ(Count(out, "Executing ID :  " + id + "\n"), 1u) << id;
    }
    EXPECT_EQ(Recorded(), ids);
    EXPECT_EQ(db_->Column("SELECT version FROM schema_migrations_checksums "
                          "ORDER BY version"),
              ids);
  }
}

// With -autoCreate the history table is one of them: a database with none
// of the tables, runs in both lock modes.
TEST_P(CompanionTablesE2eTest, ConcurrentAutoCreatesMakeEveryTableOnce) {
  const Versions ids = {"1", "2", "3"};
  for (const std::string& id : ids) {
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (a INT)",
                             "DROP TABLE t" + id));
  }
  for (const char* mode : {"-lockMode=table", "-lockMode=auto"}) {
    SCOPED_TRACE(mode);
    for (const char* table :
         {"schema_migrations_checksums", "schema_migrations_lock",
          "schema_migrations", "t1", "t2", "t3"}) {
      Sql(std::string("DROP TABLE IF EXISTS ") + table);
    }
    probe_.reset();
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.push_back(std::make_unique<BackgroundRun>(
          Args({mode, "-autoCreate", "-lockTimeout=60", "up"}), dir_.path(),
          Input()));
    }
    std::string out;
    for (auto& run : runs) {
      RunOutput r = run->Wait();
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      out += r.out;
    }
    EXPECT_EQ(Count(out, "Created the history table"), 1u) << out;
    for (const std::string& id : ids) {
      EXPECT_EQ(Count(out, "Executing ID :  " + id + "\n"), 1u) << id;
    }
    EXPECT_EQ(Recorded(), ids);
  }
}

}  // namespace
}  // namespace quillfen::e2e
