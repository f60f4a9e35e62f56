// What a statement names is what it reaches, through the built binary: a
// name longer than the database keeps is refused before anything is sent
// (PostgreSQL would cut it short and reach another table), and on
// PostgreSQL and SQLite, where an index name is unique in a schema rather
// than a table, a drop of another table's index of that name is refused.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

// 65: longer than PostgreSQL's 63 bytes and MySQL's 64 characters.
const std::string kLong(65, 'x');

std::string CreateTable(const std::string& id, const std::string& up_table,
                        const std::string& down_table) {
  return R"({"id": ")" + id + R"(", "up": {"createTable": [{"tableName": ")" +
         up_table +
         R"(", "columns": [{"fieldname": "a", "datatype": "int"}]}]},
      "down": {"dropTable": [{"tableName": ")" +
         down_table + R"("}]}})";
}

class NameLimitE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id, const std::string& up_table,
           const std::string& down_table) {
    dir_.Write(id + ".json.qlfen", CreateTable(id, up_table, down_table));
  }
  // The refusal of file `id`'s section `section`, as the error line says it.
  std::string Refusal(const std::string& id, const std::string& section) {
    const bool pg = GetParam() == Server::kPostgres;
    return "Invalid migration file ./" + id + ".json.qlfen: in the " + section +
           " section, the table name \"" + kLong + "\" is 65 " +
           (pg ? "bytes long; PostgreSQL allows at most 63 bytes in a name "
                 "(it would cut a longer one short)"
               : "characters long; MySQL allows at most 64 characters in a "
                 "name");
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, NameLimitE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(NameLimitE2eTest, LongNamesAreRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1", "t1", "t1");
  Add("2", "t2", kLong);  // a down that PostgreSQL would aim elsewhere
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  Add("3", "t3", "t3");
  Add("4", kLong, kLong);

  struct Case {
    std::vector<std::string> action;
    std::string file, section;
  } cases[] = {
      {{"up"}, "4", "up"},          {{"-dryRun", "up"}, "4", "up"},
      {{"down", "2"}, "2", "down"},  // 2 goes first: 1 is not reversed
      {{"redo"}, "2", "down"},      {{"show", "3", "4"}, "4", "up"},
  };
  if (GetParam() == Server::kSqlite) {  // no limit: the name is kept whole
    RunOutput r = Quillfen({"up"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(db_->HasTable(kLong));
    return;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.front() + " " + c.action.back());
    RunOutput r = Quillfen(c.action);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(Error(Refusal(c.file, c.section))), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("Executing ID"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Would run ID"), std::string::npos) << r.out;
    EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
    EXPECT_TRUE(db_->HasTable("t1"));
    EXPECT_FALSE(db_->HasTable("t3"));
  }
}

TEST_P(NameLimitE2eTest, LongHistoryTableNameIsRefused) {
  Add("1", "t1", "t1");
  for (const char* action : {"create", "up", "status"}) {
    SCOPED_TRACE(action);
    RunOutput r = Quillfen({"-migTableName=" + kLong, action});
    const std::string refusal =
        "The history table name is too long: the table name \"" + kLong +
        "\" is 65 ";
    if (GetParam() == Server::kSqlite) {
      EXPECT_EQ(r.out.find(refusal), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(refusal), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(db_->HasTable(kLong.substr(0, 63)));
  }
}

// ---- index drops

std::string IndexMigration(const std::string& id, const std::string& table,
                           bool add) {
  const std::string record = R"([{"tableName": ")" + table +
                             R"(", "columns": [{"fieldname": "email"}]}])";
  const std::string add_section = R"({"addIndex": )" + record + "}";
  const std::string drop_section = R"({"dropIndex": )" + record + "}";
  return R"({"id": ")" + id + R"(", "up": )" +
         (add ? add_section : drop_section) + R"(, "down": )" +
         (add ? drop_section : add_section) + "}";
}

class IndexDropE2eTest : public DatabaseE2eTest {
 protected:
  void SetUp() override {
    DatabaseE2eTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
    dir_.Write("1.json.qlfen",
               MigrationJson("1",
                             "CREATE TABLE users (email VARCHAR(64)); CREATE "
                             "TABLE orders (email VARCHAR(64))",
                             "DROP TABLE orders; DROP TABLE users"));
    dir_.Write("2.json.qlfen", IndexMigration("2", "users", true));
    dir_.Write("3.json.qlfen", IndexMigration("3", "orders", true));
    ASSERT_EQ(Quillfen({"up", "1", "2"}).exit_code, 0);
    // The orders index is made under another prefix.
    ASSERT_EQ(Quillfen({"-indexPrefix=ord", "up"}).exit_code, 0);
  }
  // The indexes as "<index> on <table>", by name.
  Versions Indexes() {
    if (GetParam() == Server::kSqlite) {
      return db_->Column(
          "SELECT name || ' on ' || tbl_name FROM sqlite_master WHERE type = "
          "'index' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    }
    return db_->Column(
        "SELECT indexname || ' on ' || tablename FROM pg_indexes WHERE "
        "schemaname = 'public' AND indexname NOT LIKE '%_pkey' ORDER BY 1");
  }
  std::string Refusal(const std::string& section, const std::string& id) {
    return Error(
        "The index idx_email that the " + section + " section of migration " +
        id +
        " drops belongs to the table users, not to orders: nothing was "
        "run.");
  }
};

// MySQL names an index within its table (ALTER TABLE ... DROP INDEX).
INSTANTIATE_TEST_SUITE_P(PerSchemaIndexNames, IndexDropE2eTest,
                         ::testing::Values(Server::kSqlite, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

TEST_P(IndexDropE2eTest, AnotherTablesIndexOfTheNameIsNotDropped) {
  const Versions indexes = {"idx_email on users", "ord_email on orders"};
  ASSERT_EQ(Indexes(), indexes);
  dir_.Write("4.json.qlfen", IndexMigration("4", "orders", false));
  struct Case {
    std::vector<std::string> action;
    std::string section, id;
  } cases[] = {
      {{"down"}, "down", "3"},             // the issue's down of orders' index
      {{"-dryRun", "down"}, "down", "3"},  // a dry run says so too
      {{"up"}, "up", "4"},                 // a drop_index migration's up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.front());
    RunOutput r = Quillfen(c.action);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(Refusal(c.section, c.id)), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("DROP INDEX"), std::string::npos) << r.out;
    EXPECT_EQ(Indexes(), indexes);
    EXPECT_EQ(Recorded(), (Versions{"1", "2", "3"}));
  }
  // Under the settings it was made with, the index goes as before.
  RunOutput r = Quillfen({"-indexPrefix=ord", "down"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Indexes(), Versions{"idx_email on users"});
  // Without an index of that name, the database says what is wrong.
  r = Quillfen({"-indexPrefix=none", "down"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("none_email"), std::string::npos) << r.err;
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
}

}  // namespace
}  // namespace quillfen::e2e
