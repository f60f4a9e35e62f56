// Direct-SQL storage: the statements each database type's dialect gives, and
// that they run on the real servers.
#include <gtest/gtest.h>

#include "generator/generator_test_support.h"
#include "testing/scratch_database.h"

namespace quillfen {
namespace {

using testing::GeneratorFixture;
using testing::Server;

// Turns direct-SQL storage on for each test. Every test gets a fresh fixture, so changes to
// config_ inside one do not reach the next.
class DirectSqlTest : public GeneratorFixture {
 protected:
  DirectSqlTest() { config_.StoreDirectSQL = "true"; }
};

// Compares whole sections, not just their Sql: the expected UpDown holds nothing but the
// statement, so a record left beside it would fail the case too.
TEST_F(DirectSqlTest, StatementsPerDatabaseType) {
  struct Case {
    const char* dbType;
    std::vector<std::string> args;
    // Blanks count in the expected text, such as the two in "age  INTEGER" and the one after a
    // dropped column. An index name is made of the sorted column names, while the column list
    // keeps the typed order: "name", "email" gives email_name ON users( name ,email  ). On sqlite3
    // a change of several columns becomes one ALTER TABLE per column.
    const char* up;
    const char* down;
  } cases[] = {
      {"mysql",
       {"add", "ct", "users", "id:int", "name:string"},
       "CREATE TABLE users (id INTEGER,name VARCHAR(255))",
       "DROP TABLE users"},
      {"mysql",
       {"add", "dt", "users", "id:int"},
       "DROP TABLE users",
       "CREATE TABLE users (id INTEGER)"},
      {"mysql",
       {"add", "ac", "users", "age:int", "nick:varchar(30)"},
       "ALTER TABLE users ADD age  INTEGER, ADD nick  VARCHAR(30)",
       "ALTER TABLE users DROP age , DROP nick "},
      {"mysql",
       {"add", "dc", "users", "age:int"},
       "ALTER TABLE users DROP age ",
       "ALTER TABLE users ADD age  INTEGER"},
      {"mysql",
       {"add", "ai", "users", "email", "name"},
       "CREATE  INDEX email_name ON users( email ,name  )",
       "ALTER TABLE users DROP INDEX email_name"},
      {"mysql",
       {"add", "di", "users", "email", "name"},
       "ALTER TABLE users DROP INDEX email_name",
       "CREATE  INDEX email_name ON users( email ,name  )"},
      {"postgres",
       {"add", "ct", "users", "id:int", "flag:bool"},
       "CREATE TABLE users (id INT,flag BOOL)",
       "DROP TABLE users"},
      {"postgres",
       {"add", "ac", "users", "age:int", "nick:text"},
       "ALTER TABLE users ADD age  INT, ADD nick  TEXT",
       "ALTER TABLE users DROP age , DROP nick "},
      {"postgres",
       {"add", "ai", "users", "name", "email"},
       "CREATE  INDEX email_name ON users( name ,email  )",
       "DROP INDEX email_name"},
      {"sqlite3",
       {"add", "ct", "users", "id:bigint", "name:varchar"},
       "CREATE TABLE users (id INT,name TEXT)",
       "DROP TABLE users"},
      {"sqlite3",
       {"add", "ac", "users", "age:int", "nick:text"},
       "ALTER TABLE users ADD age  INT; ALTER TABLE users ADD nick  TEXT",
       "ALTER TABLE users DROP age ; ALTER TABLE users DROP nick "},
      {"sqlite3",
       {"add", "di", "users", "email"},
       "DROP INDEX email",
       "CREATE  INDEX email ON users( email  )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbType) + " " + c.args[1]);
    // Set before Document is called, because the type decides which dialect the statements are
    // written in.
    config_.DbType = c.dbType;
    Migration m = Document(c.args);
    UpDown up, down;
    up.Sql = c.up;
    down.Sql = c.down;
    EXPECT_EQ(m.Up, up);
    EXPECT_EQ(m.Down, down);
  }
}

// The configured columns come first, in their own order, and the typed ones follow. The test sets
// no DbType and relies on the fixture's.
TEST_F(DirectSqlTest, DefaultColumnsAreTranslatedToo) {
  config_.AutoAddColumns = "id:int created:datetime";
  Migration m = Document({"add", "ct", "users", "name:text"});
  EXPECT_EQ(m.Up.Sql,
            "CREATE TABLE users (id INTEGER,created DATETIME,name TEXT)");
}

// A table rename stays a record even with direct SQL on, so Sql is empty and the reversal is read
// from RenameTable: a to b going up, back to a going down.
TEST_F(DirectSqlTest, RenamesAndTypedSqlStayAsTheyAre) {
  Migration m = Document({"add", "rt", "a", "b"});
  EXPECT_EQ(m.Up.Sql, "");
  ASSERT_EQ(m.Up.RenameTable.size(), 1u);
  EXPECT_EQ(m.Down.RenameTable[0].NewTableName, "a");

  // The second argument is the SQL text typed for the migration; its final newline is not stored.
  m = Document({"add", "sql"}, "SELECT 1;\n");
  EXPECT_EQ(m.Up.Sql, "SELECT 1;");
}

// A type the configured database cannot express must fail the whole generation, even when only one
// section needs it. Dropping the table with "cash:money" writes no type in the up section; the
// CREATE TABLE of the down section is what fails.
TEST_F(DirectSqlTest, UntranslatableTypesFailTheGeneration) {
  struct Case {
    const char* dbType;
    std::vector<std::string> args;
  } cases[] = {
      {"mysql", {"add", "ct", "users", "ip:inet"}},
      {"postgres", {"add", "ct", "users", "name:string"}},
      {"sqlite3", {"add", "dt", "users", "cash:money"}},
      {"mysql", {"add", "dc", "users", "age"}},  // the reversal has no type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbType) + " " + c.args.back());
    config_.DbType = c.dbType;
    // Generate hands back the Result itself, so the error's kind and message can be examined.
    Result<GeneratedMigration> r = Generate(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kUnsupportedType);
    EXPECT_EQ(r.status().message(), "UnSupported DataType");
  }
}

// Direct SQL is the configured database's: a name it would cut short or
// refuse fails the generation, naming it; the records of a document without
// direct SQL leave that to the run (which refuses it then).
TEST_F(DirectSqlTest, NamesTooLongForTheDatabaseFailTheGeneration) {
  // 64 bytes is one more than PostgreSQL allows and exactly MySQL's limit, so the same name fails
  // on the first and passes on the second. MySQL's failing case adds one more "t" to reach 65.
  const std::string table(64, 't');
  struct Case {
    const char* dbType;
    std::vector<std::string> args;
    std::string says;  // "" for success
  } cases[] = {
      {"postgres",
       {"add", "ct", table, "id:int"},
       "the table name \"" + table +
           "\" is 64 bytes long; PostgreSQL allows at most 63 bytes in a "
           "name (it would cut a longer one short)"},
      {"mysql", {"add", "ct", table, "id:int"}, ""},
      {"mysql",
       {"add", "ac", table + "t", "age:int"},
       "the table name \"" + table +
           "t\" is 65 characters long; MySQL allows at most 64 characters in "
           "a name"},
      {"postgres", {"add", "dt", table, "id:int"}, "the table name \"" + table},
      {"sqlite3", {"add", "ct", std::string(300, 't'), "id:int"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbType) + " " + c.args[1]);
    config_.DbType = c.dbType;
    Result<GeneratedMigration> r = Generate(c.args);
    if (c.says.empty()) {
      EXPECT_TRUE(r.ok()) << r.status().message();
      continue;
    }
    ASSERT_FALSE(r.ok());
    // These failures are of kind kFile, unlike the kUnsupportedType of an untranslatable type.
    EXPECT_EQ(r.status().kind(), ErrorKind::kFile);
    // Only the beginning is compared, which lets a case give just the part of the message that
    // names the table.
    EXPECT_TRUE(r.status().message().starts_with(c.says))
        << r.status().message();
  }
  // The same 64-byte name on PostgreSQL, now without direct SQL: it is kept as a CreateTable
  // record and the generation succeeds.
  config_.DbType = "postgres";
  config_.StoreDirectSQL = "";
  EXPECT_EQ(Document({"add", "ct", table, "id:int"}).Up.CreateTable.size(), 1u);
}

// Generates each migration with direct-SQL storage for the server's database
// type, runs every up section in order and then every down section in
// reverse, checking the schema after each step.
class DirectSqlOnServerTest : public GeneratorFixture,
                              public ::testing::WithParamInterface<Server> {};

TEST_P(DirectSqlOnServerTest, StoredStatementsRunAndReverse) {
  QF_SCRATCH_DATABASE(db, GetParam());
  // The dialect has to be that of the connected server, since the generated text is executed there
  // as it stands.
  config_.DbType = db.config().DbType;
  config_.StoreDirectSQL = "true";
  Result<std::unique_ptr<Connection>> conn = db.Connect();
  ASSERT_TRUE(conn.ok()) << conn.status().message();

  // Runs the up statement at once and returns the down statement for later. The lambda returns a
  // value, so it uses EXPECT_TRUE; the ASSERT macros work only in functions returning void.
  auto migrate = [&](std::vector<std::string> args) {
    Migration m = Document(args);
    Status s = (*conn)->Execute(m.Up.Sql).status;
    EXPECT_TRUE(s.ok()) << m.Up.Sql << ": " << s.message();
    return m.Down.Sql;
  };
  auto reverse = [&](const std::string& sql) {
    Status s = (*conn)->Execute(sql).status;
    EXPECT_TRUE(s.ok()) << sql << ": " << s.message();
  };

  std::string dropUsers =
      migrate({"add", "ct", "users", "id:int", "email:varchar(100)"});
  EXPECT_TRUE(db.HasTable("users"));
  std::string dropColumns =
      migrate({"add", "ac", "users", "age:int", "nick:varchar(30)"});
  EXPECT_TRUE(db.HasColumn("users", "age"));
  EXPECT_TRUE(db.HasColumn("users", "nick"));
  // The name sorts the columns, giving email_nick, but the index itself must keep the typed order,
  // nick before email.
  std::string dropIndex = migrate({"add", "ai", "users", "nick", "email"});
  EXPECT_EQ(db.IndexColumns("email_nick"),
            (std::vector<std::string>{"nick", "email"}));
  // The type is given so that the reversal can add the column back. The index above does not cover
  // age, so it plays no part in this drop.
  std::string addAge = migrate({"add", "dc", "users", "age:int"});
  EXPECT_FALSE(db.HasColumn("users", "age"));
  // Puts the modifiers through a real server: a primary key, NOT NULL with UNIQUE, and defaults
  // for a number and for a timestamp.
  std::string dropAccounts = migrate(
      {"add", "ct", "accounts", "id:int:pk", "code:varchar(20):notnull:unique",
       "amount:decimal(12,2):default=0",
       "at:timestamp:default=current_timestamp"});
  EXPECT_TRUE(
      (*conn)->Execute("INSERT INTO accounts (id, code) VALUES (1, 'a')").ok());
  // The id is new and only the code repeats, so it is the unique constraint on code that has to
  // refuse the row, not the primary key.
  EXPECT_FALSE(
      (*conn)->Execute("INSERT INTO accounts (id, code) VALUES (2, 'a')").ok());

  // Undone strictly last to first, because the steps depend on each other. age must be back before
  // dropColumns removes it again together with nick, and the index on nick must be gone before
  // that column is dropped, which SQLite would otherwise refuse.
  reverse(dropAccounts);
  EXPECT_FALSE(db.HasTable("accounts"));
  reverse(addAge);
  EXPECT_TRUE(db.HasColumn("users", "age"));
  reverse(dropIndex);
  EXPECT_FALSE(db.HasIndex("email_nick"));
  reverse(dropColumns);
  EXPECT_FALSE(db.HasColumn("users", "age"));
  EXPECT_FALSE(db.HasColumn("users", "nick"));
  // email came with the table itself, so undoing the added columns must leave it in place.
  EXPECT_TRUE(db.HasColumn("users", "email"));
  reverse(dropUsers);
  EXPECT_FALSE(db.HasTable("users"));
}

// Runs the round trip once per server in AllServers.
INSTANTIATE_TEST_SUITE_P(Servers, DirectSqlOnServerTest,
                         ::quillfen::testing::AllServers(),
                         [](const ::testing::TestParamInfo<Server>& p) {
                           // Gives each instance a readable suffix in place of its index;
                           // googletest requires these names to be unique and free of punctuation.
                           return testing::ServerName(p.param);
                         });

}  // namespace
}  // namespace quillfen
