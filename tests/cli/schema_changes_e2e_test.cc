// Every schema change the generator makes, applied and reversed on each
// database in each document form: the schema after down, read from the
// database's catalogue (quillfen dump), is the schema before up, and the
// rows of a table SQLite rebuilt are still there.
#include <filesystem>
#include <string>
#include <vector>

#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

using Words = std::vector<std::string>;

class SchemaChangesE2eTest : public DatabaseE2eTest {
 protected:
  RunOutput Run(const std::string& format, Words action) {
    action.insert(action.begin(), "-migOutput=" + format);
    action.insert(action.begin(), "-color=never");
    return Quillfen(action);
  }
  // The schema as the catalogue gives it.
  std::string Dump() {
    RunOutput r = Quillfen({"-color=never", "dump"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  std::string Rows(const std::string& table) {
    std::vector<std::string> n = db_->Column("SELECT count(*) FROM " + table);
    return n.empty() ? "" : n.front();
  }
  // The schema's name as a TABLE operand takes it.
  std::string SchemaName() const {
    switch (GetParam()) {
      case Server::kPostgres:
        return "public";
      case Server::kMariaDb:
        return db_->settings().database;
      case Server::kSqlite:
        break;
    }
    return "main";
  }
  // Tables with rows, an index, a foreign key and a check to change, made
  // by JSON migrations that stay applied.
  void MakeBase() {
    const Words base[] = {
        {"create_table", "users", "id:int:identity",
         "email:varchar(100):notnull", "age:int"},
        {"create_table", "orders", "id:int:pk", "user_id:int",
         "total:decimal(10,2)", "placed_by:int:references=users(id)"},
        {"add_index", "users", "age"},
        {"sql", "checks.up.sql", "checks.down.sql"},
    };
    // Made in stored SQL, which SQLite can run in a JSON document: CREATE
    // TABLE ... CHECK needs no rebuild.
    dir_.Write("checks.up.sql",
               "CREATE TABLE boxes (id INT PRIMARY KEY, size INT, "
               "CONSTRAINT positive_size CHECK (size > 0))");
    dir_.Write("checks.down.sql", "DROP TABLE boxes");
    for (const Words& w : base) {
      Words add = {"add"};
      add.insert(add.end(), w.begin(), w.end());
      RunOutput r = Run("json", add);
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    RunOutput up = Run("json", {"-autoCreate", "up"});
    ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
    for (const char* row :
         {"INSERT INTO users (id, email, age) VALUES (1, 'a@x', 30)",
          "INSERT INTO users (id, email, age) VALUES (2, 'b@x', 40)",
          "INSERT INTO orders (id, user_id, total, placed_by) VALUES (1, 1, "
          "9.5, 2)",
          "INSERT INTO orders (id, user_id, total, placed_by) VALUES (2, 2, "
          "3, 1)",
          "INSERT INTO boxes (id, size) VALUES (1, 4)"}) {
      db_->Column(row);
    }
  }

  void RoundTrips(const std::string& format) {
    MakeBase();
    const std::string schema = SchemaName();
    struct Case {
      const char* name;
      Words add;
      // SQLite makes it (or its reversal) by rebuilding the table, which
      // stored SQL cannot.
      bool rebuild;
    } cases[] = {
        {"composite index in its order",
         {"add_index", "orders", "user_id", "total"},
         false},
        {"unique named index",
         {"-unique", "-indexName=ux_users_email", "add", "add_index", "users",
          "email"},
         false},
        {"index dropped", {"drop_index", "users", "age"}, false},
        {"foreign key column",
         {"add_column", "orders",
          "buyer_id:int:references=users(id):ondelete=setnull"},
         true},  // the down section drops a foreign key column
        {"foreign key added",
         {"add_foreign_key", "orders", "user_id", "users(id)",
          "ondelete=cascade"},
         true},
        {"foreign key dropped",
         {"drop_foreign_key", "orders", "placed_by", "users(id)"},
         true},
        {"column renamed", {"rename_column", "users", "age", "years"}, false},
        {"column changed",
         {"change_column", "orders", "total:decimal(12,2):notnull:default=0",
          "FROM", "total:decimal(10,2)"},
         true},
        {"check added",
         {"add_check", "orders", "positive_total", "total >= 0"},
         true},
        {"check dropped",
         {"drop_check", "boxes", "positive_size", "size > 0"},
         true},
        {"identity column",
         {"create_table", "counters", "id:bigint:identity", "label:text"},
         false},
        {"table in a schema",
         {"create_table", schema + ".extra", "id:int:pk", "note:text"},
         false},
        {"table renamed in a schema",
         {"rename_table", schema + ".boxes", "crates"},
         false},
    };
    const std::string before = Dump();
    const std::string users = Rows("users");
    const std::string orders = Rows("orders");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Words add = c.add;
      if (!add.front().starts_with("-")) add.insert(add.begin(), "add");
      RunOutput made = Run(format, add);
      if (c.rebuild && format == "sql" && GetParam() == Server::kSqlite) {
        EXPECT_EQ(made.exit_code, 2) << made.out << made.err;
        EXPECT_NE(made.err.find("SQLite makes this change by rebuilding"),
                  std::string::npos)
            << made.err;
        continue;
      }
      ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
      const size_t at = made.out.find("./");
      ASSERT_NE(at, std::string::npos) << made.out;
      const std::string file =
          made.out.substr(at, made.out.find('\n', at) - at);
      RunOutput up = Run(format, {"up"});
      ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
      EXPECT_NE(Dump(), before) << "up changed nothing";
      EXPECT_EQ(Rows("users"), users);
      EXPECT_EQ(Rows("orders"), orders);
      RunOutput down = Run(format, {"down"});
      ASSERT_EQ(down.exit_code, 0) << down.out << down.err;
      EXPECT_EQ(Dump(), before);
      EXPECT_EQ(Rows("users"), users);
      EXPECT_EQ(Rows("orders"), orders);
      std::filesystem::remove(dir_.path() + "/" + file.substr(2));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, SchemaChangesE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

TEST_P(SchemaChangesE2eTest, EveryChangeRoundTripsInJson) {
  RoundTrips("json");
}
TEST_P(SchemaChangesE2eTest, EveryChangeRoundTripsInXml) { RoundTrips("xml"); }
TEST_P(SchemaChangesE2eTest, EveryChangeRoundTripsInSql) { RoundTrips("sql"); }

// A change that fails leaves the table as it was, rows and all: a foreign
// key whose rows do not hold (on SQLite, its rebuild's check before the
// commit), nothing recorded.
TEST_P(SchemaChangesE2eTest, FailedChangeLeavesTheTableAsItWas) {
  MakeBase();
  db_->Column(
      "INSERT INTO orders (id, user_id, total, placed_by) VALUES (3, "
      "99, 1, 1)");
  const std::string before = Dump();
  RunOutput made =
      Run("json", {"add", "add_foreign_key", "orders", "user_id", "users(id)"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  RunOutput up = Run("json", {"up"});
  EXPECT_EQ(up.exit_code, 1) << up.out << up.err;
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Rows("orders"), "3");
  EXPECT_EQ(Recorded().size(), 4u);
}

// An SQL document runs its sections as written, its header lines
// honoured: without a transaction, PostgreSQL builds an index
// concurrently.
TEST_P(SchemaChangesE2eTest, SqlDocumentRunsAsWritten) {
  MakeBase();
  const std::string index = GetParam() == Server::kPostgres
                                ? "CREATE INDEX CONCURRENTLY"
                                : "CREATE INDEX";
  dir_.Write("20300101000000.sql.qlfen",
             "-- quillfen:transaction false\n"
             "-- quillfen:lint-ignore index-not-online built concurrently\n"
             "-- quillfen:up\n" +
                 index +
                 " ix_note ON users (email);\n"
                 "-- quillfen:down\n"
                 "DROP INDEX ix_note" +
                 (GetParam() == Server::kMariaDb ? " ON users" : "") + ";\n");
  RunOutput up = Run("sql", {"up"});
  ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
  EXPECT_TRUE(db_->HasIndex("ix_note"));
  RunOutput lint = Run("sql", {"lint"});
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  RunOutput down = Run("sql", {"down"});
  ASSERT_EQ(down.exit_code, 0) << down.out << down.err;
  EXPECT_FALSE(db_->HasIndex("ix_note"));
}

}  // namespace
}  // namespace quillfen::e2e
