// Statement texts of the writers with bare names (the generator's direct-SQL
// storage): no quote, empty index prefix and suffix.
#include <gtest/gtest.h>

// Sections are written with designated initializers naming only the lists
// they fill.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "sql/sql_writer.h"

namespace quillfen {
namespace {

using Statements = std::vector<std::string>;

// Fields not given stay empty, which the translation reads as "not set". The type may be left out
// for drop and index records, which use only the column names.
Column Col(const char* name, const char* type = "") { return {name, type}; }

// Holds one writer for each database, so that a test can translate the same section with all
// three. The catalogue is declared ahead of the writers because members are initialized in
// declaration order and each writer's initializer uses it.
class TranslationTest : public ::testing::Test {
 protected:
  // Translates `mig` and expects success.
  Statements Texts(const SqlWriter& w, const UpDown& mig) {
    Result<Statements> r = w.ReturnQuery(mig);
    EXPECT_TRUE(r.ok()) << r.status().message();
    // EXPECT_TRUE does not stop the test, so a failed result must not be dereferenced here. The
    // marker equals no expected statement list, so the caller's comparison fails too.
    return r.ok() ? *r : Statements{"<failed>"};
  }

  Catalogue catalogue_;
  const std::unique_ptr<SqlWriter> mysql_ =
      NewSqlWriter(DbType::kMySQL, catalogue_, SqlNames{});
  const std::unique_ptr<SqlWriter> postgres_ =
      NewSqlWriter(DbType::kPostgres, catalogue_, SqlNames{});
  const std::unique_ptr<SqlWriter> sqlite_ =
      NewSqlWriter(DbType::kSQLite, catalogue_, SqlNames{});
};

// The odd spacing is part of the expected text. Column texts carry a trailing space and the
// builder adds its own separator, hence "age  INTEGER", and an empty index type leaves two spaces
// in "CREATE  INDEX". An index name is made from its column names, sorted and joined with "_", so
// name and email give email_name in either order. With no columns the name is empty as well.
TEST_F(TranslationTest, GeneratorExamplesOnMySQL) {
  struct Case {
    const char* name;
    UpDown mig;
    const char* want;
  } cases[] = {
      {"create table",
       {.CreateTable = {{"users", {Col("id", "int"), Col("name", "string")}}}},
       "CREATE TABLE users (id INTEGER,name VARCHAR(255))"},
      {"add column",
       {.AddColumn = {{"users", {Col("age", "int")}}}},
       "ALTER TABLE users ADD age  INTEGER"},
      {"drop column",
       {.DropColumn = {{"users", {Col("age")}}}},
       "ALTER TABLE users DROP age "},
      {"drop table", {.DropTable = {{"users"}}}, "DROP TABLE users"},
      {"rename table",
       {.RenameTable = {{"users", "people"}}},
       "ALTER TABLE users RENAME people"},
      {"add index",
       {.AddIndex = {{"users", "", {Col("email"), Col("name")}}}},
       "CREATE  INDEX email_name ON users( email ,name  )"},
      // The statement keeps the user's column order; the name stays sorted.
      {"add index, given order",
       {.AddIndex = {{"users", "", {Col("name"), Col("email")}}}},
       "CREATE  INDEX email_name ON users( name ,email  )"},
      {"add unique index",
       {.AddIndex = {{"users", "unique", {Col("email")}}}},
       "CREATE UNIQUE INDEX email ON users( email  )"},
      {"drop index",
       {.DropIndex = {{"users", "", {Col("name"), Col("email")}}}},
       "ALTER TABLE users DROP INDEX email_name"},
      {"typed drop index names the index",
       {.DropIndex = {{"users", "unique", {Col("email")}}}},
       "ALTER TABLE users DROP INDEX email"},
      {"create table without columns",
       {.CreateTable = {{"users", {}}}},
       "CREATE TABLE users ()"},
      {"index without columns",
       {.AddIndex = {{"users", "", {}}}},
       "CREATE  INDEX  ON users(  )"},
      {"lower-case and sized types",
       {.CreateTable = {{"t",
                         {Col("a", "bool"), Col("b", "varchar(40)"),
                          Col("c", "Decimal(10,2)")}}}},
       "CREATE TABLE t (a BOOLEAN,b VARCHAR(40),c DECIMAL(10,2))"},
      {"several columns added: one statement",
       {.AddColumn = {{"users",
                       {Col("age", "int"), Col("nick", "varchar(30)")}}}},
       "ALTER TABLE users ADD age  INTEGER, ADD nick  VARCHAR(30)"},
      {"several columns dropped: one statement",
       {.DropColumn = {{"users", {Col("age"), Col("nick")}}}},
       "ALTER TABLE users DROP age , DROP nick "},
      {"add-column record without columns is passed over",
       {.AddColumn = {{"users", {}}, {"people", {Col("x", "int")}}}},
       "ALTER TABLE people ADD x  INTEGER"},
      {"empty add-column record, then an index",
       {.AddColumn = {{"users", {}}},
        .AddIndex = {{"users", "", {Col("name")}}}},
       "CREATE  INDEX name ON users( name  )"},
      {"stored SQL is not part of it",
       {.DropTable = {{"users"}}, .Sql = "DELETE FROM x"},
       "DROP TABLE users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, so a second statement would fail the case even if the first one
    // matched.
    EXPECT_EQ(Texts(*mysql_, c.mig), Statements{c.want});
  }
}

// SQLite adds or drops one column per ALTER TABLE, so two columns give two statements there and a
// single one elsewhere. Type words differ too: varchar(9) becomes TEXT(9) on SQLite, with its size
// kept. The last case holds stored SQL alone, which is no operation record, so every writer
// returns an empty list.
TEST_F(TranslationTest, WhereTheGrammarsDiffer) {
  struct Case {
    const char* name;
    UpDown mig;
    Statements mysql, postgres, sqlite;
  } cases[] = {
      {"create table",
       {.CreateTable = {{"t", {Col("id", "int"), Col("s", "varchar(9)")}}}},
       {"CREATE TABLE t (id INTEGER,s VARCHAR(9))"},
       {"CREATE TABLE t (id INT,s VARCHAR(9))"},
       {"CREATE TABLE t (id INT,s TEXT(9))"}},
      {"rename",
       {.RenameTable = {{"users", "people"}}},
       {"ALTER TABLE users RENAME people"},
       {"ALTER TABLE users RENAME TO people"},
       {"ALTER TABLE users RENAME TO people"}},
      {"drop index",
       {.DropIndex = {{"users", "unique", {Col("b"), Col("a")}}}},
       {"ALTER TABLE users DROP INDEX a_b"},
       {"DROP INDEX a_b"},
       {"DROP INDEX a_b"}},
      {"add columns",
       {.AddColumn = {{"u", {Col("a", "int"), Col("b", "real")}}}},
       {"ALTER TABLE u ADD a  INTEGER, ADD b  REAL"},
       {"ALTER TABLE u ADD a  INT, ADD b  REAL"},
       {"ALTER TABLE u ADD a  INT", "ALTER TABLE u ADD b  REAL"}},
      {"drop columns",
       {.DropColumn = {{"u", {Col("a"), Col("b")}}}},
       {"ALTER TABLE u DROP a , DROP b "},
       {"ALTER TABLE u DROP a , DROP b "},
       {"ALTER TABLE u DROP a ", "ALTER TABLE u DROP b "}},
      {"nothing", {.Sql = "SELECT 1"}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(*mysql_, c.mig), c.mysql);
    EXPECT_EQ(Texts(*postgres_, c.mig), c.postgres);
    EXPECT_EQ(Texts(*sqlite_, c.mig), c.sqlite);
  }
}

// Builds a column from flag letters in any order: n for NOT NULL, u for UNIQUE, k for a primary
// key column. "nk" sets two of them, "" none. An empty value means no DEFAULT clause.
Column Constrained(const char* name, const char* type, const char* flags,
                   const char* value = "") {
  Column c{name, type};
  const std::string f = flags;
  // The translation tests these three fields only for being non-empty; "true" is simply a value
  // that is.
  if (f.find('n') != std::string::npos) c.NotNull = "true";
  if (f.find('u') != std::string::npos) c.Unique = "true";
  if (f.find('k') != std::string::npos) c.PrimaryKey = "true";
  c.Default = value;
  return c;
}

// 0, -2.5 and current_timestamp go into the statement bare, other text as a quoted literal. The
// note's default has a quote, a backslash, a comment sign and a semicolon, all of which must stay
// inside the literal. The quote is doubled everywhere, the backslash only on MySQL, which reads it
// as an escape.
TEST_F(TranslationTest, ColumnConstraintsAndDefaults) {
  const std::vector<Column> users = {
      Constrained("id", "int", "k"),
      Constrained("email", "varchar(255)", "nu"),
      Constrained("balance", "decimal(12,2)", "", "0"),
      Constrained("created_at", "timestamp", "", "current_timestamp"),
      Constrained("note", "text", "n", "it's \\ -1; DROP TABLE t"),
  };
  // Two key columns make one composite key, so neither definition says PRIMARY KEY and a closing
  // PRIMARY KEY (a,b) names both. With users, where only id is a key column, the words stand in
  // the column's own definition. SQLite's separate ADD statements have no place for a joint
  // clause, so there each column carries the words itself.
  const std::vector<Column> pair = {Constrained("a", "int", "nk"),
                                    Constrained("b", "int", "k", "-2.5")};
  struct Case {
    const char* name;
    UpDown mig;
    Statements mysql, postgres, sqlite;
  } cases[] = {
      {"create table",
       {.CreateTable = {{"users", users}}},
       {"CREATE TABLE users (id INTEGER PRIMARY KEY,email VARCHAR(255) NOT "
        "NULL UNIQUE,balance DECIMAL(12,2) DEFAULT 0,created_at TIMESTAMP "
        "DEFAULT current_timestamp,note TEXT NOT NULL DEFAULT 'it''s \\\\ "
        "-1; DROP TABLE t')"},
       {"CREATE TABLE users (id INT PRIMARY KEY,email VARCHAR(255) NOT NULL "
        "UNIQUE,balance DECIMAL(12,2) DEFAULT 0,created_at TIMESTAMP DEFAULT "
        "current_timestamp,note TEXT NOT NULL DEFAULT 'it''s \\ -1; DROP "
        "TABLE t')"},
       {"CREATE TABLE users (id INT PRIMARY KEY,email TEXT(255) NOT NULL "
        "UNIQUE,balance NUMERIC(12,2) DEFAULT 0,created_at NUMERIC DEFAULT "
        "current_timestamp,note TEXT NOT NULL DEFAULT 'it''s \\ -1; DROP "
        "TABLE t')"}},
      {"composite key",
       {.CreateTable = {{"t", pair}}},
       {"CREATE TABLE t (a INTEGER NOT NULL,b INTEGER DEFAULT "
        "-2.5,PRIMARY KEY (a,b))"},
       {"CREATE TABLE t (a INT NOT NULL,b INT DEFAULT -2.5,PRIMARY KEY "
        "(a,b))"},
       {"CREATE TABLE t (a INT NOT NULL,b INT DEFAULT -2.5,PRIMARY KEY "
        "(a,b))"}},
      {"add one key column",
       {.AddColumn = {{"t", {users[0], users[1]}}}},
       {"ALTER TABLE t ADD id  INTEGER PRIMARY KEY, ADD email  VARCHAR(255) "
        "NOT NULL UNIQUE"},
       {"ALTER TABLE t ADD id  INT PRIMARY KEY, ADD email  VARCHAR(255) NOT "
        "NULL UNIQUE"},
       {"ALTER TABLE t ADD id  INT PRIMARY KEY",
        "ALTER TABLE t ADD email  TEXT(255) NOT NULL UNIQUE"}},
      {"add a composite key",
       {.AddColumn = {{"t", pair}}},
       {"ALTER TABLE t ADD a  INTEGER NOT NULL, ADD b  INTEGER DEFAULT -2.5, "
        "ADD PRIMARY KEY (a,b)"},
       {"ALTER TABLE t ADD a  INT NOT NULL, ADD b  INT DEFAULT -2.5, ADD "
        "PRIMARY KEY (a,b)"},
       {"ALTER TABLE t ADD a  INT NOT NULL PRIMARY KEY",
        "ALTER TABLE t ADD b  INT DEFAULT -2.5 PRIMARY KEY"}},
      {"drops ignore constraints",
       {.DropColumn = {{"t", pair}}},
       {"ALTER TABLE t DROP a , DROP b "},
       {"ALTER TABLE t DROP a , DROP b "},
       {"ALTER TABLE t DROP a ", "ALTER TABLE t DROP b "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(*mysql_, c.mig), c.mysql);
    EXPECT_EQ(Texts(*postgres_, c.mig), c.postgres);
    EXPECT_EQ(Texts(*sqlite_, c.mig), c.sqlite);
  }
  // Quoted names in the key clause too.
  const auto my = NewSqlWriter(DbType::kMySQL, catalogue_,
                               SqlNames{"`", "idx", "", "schema_migrations"});
  // The history table's name plays no part in this statement; the quote alone changes the text, in
  // the definitions and in the key list alike.
  EXPECT_EQ(Texts(*my, {.CreateTable = {{"t", pair}}}),
            Statements{"CREATE TABLE `t` (`a` INTEGER NOT NULL,`b` INTEGER "
                       "DEFAULT -2.5,PRIMARY KEY (`a`,`b`))"});
}

// Translation stops at the first type it cannot convert and returns the error alone. In the
// added-column case "a" converts and "b" does not, and no statement for "a" comes back. Support
// depends on the database: "string" is VARCHAR(255) on MySQL but an error on PostgreSQL.
TEST_F(TranslationTest, UnsupportedTypesFailWholeRecord) {
  struct Case {
    const char* name;
    const SqlWriter* writer;
    UpDown mig;
  } cases[] = {
      {"string on PostgreSQL",
       postgres_.get(),
       {.CreateTable = {{"t", {Col("a", "string")}}}}},
      {"empty type", mysql_.get(), {.CreateTable = {{"t", {Col("a", "")}}}}},
      {"bad type in a later added column",
       mysql_.get(),
       {.AddColumn = {{"t", {Col("a", "int"), Col("b", "clob")}}}}},
      {"money on SQLite",
       sqlite_.get(),
       {.AddColumn = {{"t", {Col("a", "money")}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Statements> r = c.writer->ReturnQuery(c.mig);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().message(), "UnSupported DataType");
    EXPECT_EQ(r.status().kind(), ErrorKind::kUnsupportedType);
  }
  // Index and drop records never look at types.
  EXPECT_EQ(Texts(*postgres_, {.DropIndex = {{"t", "", {Col("a", "string")}}}}),
            Statements{"DROP INDEX a"});
}

TEST_F(TranslationTest, MoreThanOneOperationIsAnError) {
  // Created tables count as operations even without columns, unlike add-column records, which are
  // passed over when they have none.
  UpDown two_tables{.CreateTable = {{"a", {}}, {"b", {}}}};
  // One record in each of two lists is refused just like two records in one list. The message
  // lists the kinds found, so the user can see what to split.
  UpDown table_and_column{.AddColumn = {{"a", {Col("x", "int")}}},
                          .CreateTable = {{"a", {Col("id", "int")}}}};
  for (const UpDown* mig : {&two_tables, &table_and_column}) {
    Result<Statements> r = mysql_->ReturnQuery(*mig);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kFile);
    EXPECT_NE(r.status().message().find("more than one schema operation"),
              std::string::npos)
        << r.status().message();
  }
  EXPECT_EQ(mysql_->ReturnQuery(table_and_column).status().message(),
            "the section holds more than one schema operation (AddColumn, "
            "CreateTable); a section may hold only one");
}

// The builders are the layer below ReturnQuery: they neither quote names nor check what they are
// given. Callers pass column texts with their trailing space, which is kept in the column list and
// dropped from the index name: "b " and "a " give a_b.
TEST_F(TranslationTest, BuildersUseArgumentsAsGiven) {
  std::vector<std::string> field = {"b ", "a "};
  EXPECT_EQ(mysql_->addIndex("t", "", field),
            "CREATE  INDEX a_b ON t( b ,a  )");
  EXPECT_EQ(field, (std::vector<std::string>{"b ", "a "}));  // not reordered
  EXPECT_EQ(mysql_->createTable("t", {}), "CREATE TABLE t ()");
  // Empty arguments are no error; the fixed words and separators remain.
  EXPECT_EQ(mysql_->addColumn("", "", ""), "ALTER TABLE  ADD  ");
  EXPECT_EQ(postgres_->renameTable("a", "b"), "ALTER TABLE a RENAME TO b");
  EXPECT_EQ(sqlite_->dropIndex("t", "", {"x "}), "DROP INDEX x");
  // Upper-casing goes beyond ASCII here. ReturnQuery would refuse this type earlier, because
  // CheckIndexType accepts only a word of ASCII letters.
  EXPECT_EQ(mysql_->addIndex("t", "ünique", {"x "}),
            "CREATE ÜNIQUE INDEX x ON t( x  )");
  // No columns means no statement at all, rather than an ALTER TABLE without clauses.
  EXPECT_EQ(mysql_->addColumns("t", {}), Statements{});
}

// With a quote and the configured names: every name quoted (a quote inside
// doubled), the index named with prefix and suffix, literals escaped as
// the database reads them.
TEST_F(TranslationTest, NamesAndHistoryWithTheDatabasesQuote) {
  const auto my =
      NewSqlWriter(DbType::kMySQL, catalogue_,
                   SqlNames{std::string(FactsOf(DbType::kMySQL).quote), "idx",
                            "key", "h`ist"});
  const auto pg =
      NewSqlWriter(DbType::kPostgres, catalogue_,
                   SqlNames{std::string(FactsOf(DbType::kPostgres).quote),
                            "idx", "", "hist"});
  // The index name comes out bare although a quote is configured: it passes through
  // IndexNameInStatement, while the table and column go through Name. Prefix, column and suffix
  // are joined with "_", giving idx_e_key.
  EXPECT_EQ(Texts(*my, {.AddIndex = {{"us`ers", "", {Col("e")}}}}),
            Statements{"CREATE  INDEX idx_e_key ON `us``ers`( `e`  )"});
  // The version is three characters: 7, a quote and a backslash. MySQL needs both of the last two
  // doubled; PostgreSQL, below, takes a backslash in a plain literal as it is and doubles only the
  // quote.
  EXPECT_EQ(my->historyStatement(SqlWriter::History::kInsert, "7'\\"),
            "INSERT INTO `h``ist`(`version`) VALUES ('7''\\\\')");
  EXPECT_EQ(pg->historyStatement(SqlWriter::History::kDelete, "7'\\"),
            "DELETE FROM \"hist\" WHERE \"version\"='7''\\'");
  EXPECT_EQ(pg->historyStatement(SqlWriter::History::kCreate),
            "CREATE TABLE \"hist\" (\"version\" VARCHAR(15) NOT NULL "
            "PRIMARY KEY)");
  // names() returns the name as configured; quoting and doubling happen only when a statement is
  // written.
  EXPECT_EQ(my->names().history_table, "h`ist");
}

// An online index is built and dropped without blocking writes where the
// database can: PostgreSQL CONCURRENTLY, MySQL INPLACE without a lock;
// SQLite's statement stays plain.
TEST_F(TranslationTest, OnlineIndexes) {
  AddIndex add{"users", "unique", {Col("email")}};
  // Online is compared with exactly "true"; any other value gives the plain statement.
  add.Online = "true";
  DropIndex drop{"users", "unique", {Col("email")}};
  drop.Online = "true";
  const UpDown up{.AddIndex = {add}};
  const UpDown down{.DropIndex = {drop}};
  EXPECT_EQ(Texts(*postgres_, up),
            Statements{"CREATE UNIQUE INDEX CONCURRENTLY IF NOT EXISTS email "
                       "ON users( email  )"});
  // The extra words are inserted directly after "DROP INDEX", so they must come before the name.
  EXPECT_EQ(Texts(*postgres_, down),
            Statements{"DROP INDEX CONCURRENTLY IF EXISTS email"});
  // MySQL's options follow CREATE INDEX separated by spaces, but in ALTER TABLE, which drops the
  // index below, they are further clauses and need commas.
  EXPECT_EQ(Texts(*mysql_, up),
            Statements{"CREATE UNIQUE INDEX email ON users( email  ) "
                       "ALGORITHM=INPLACE LOCK=NONE"});
  EXPECT_EQ(Texts(*mysql_, down),
            Statements{"ALTER TABLE users DROP INDEX email, "
                       "ALGORITHM=INPLACE, LOCK=NONE"});
  EXPECT_EQ(Texts(*sqlite_, up),
            Statements{"CREATE UNIQUE INDEX email ON users( email  )"});
  EXPECT_EQ(Texts(*sqlite_, down), Statements{"DROP INDEX email"});
  // PostgreSQL rejects CONCURRENTLY inside a transaction block, so whoever runs these statements
  // has to ask this first. It depends on the record as well as the database: the plain index below
  // may run in a transaction.
  EXPECT_TRUE(postgres_->RefusesTransaction(up));
  EXPECT_TRUE(postgres_->RefusesTransaction(down));
  EXPECT_FALSE(postgres_->RefusesTransaction(UpDown{.AddIndex = {{"t", ""}}}));
  EXPECT_FALSE(mysql_->RefusesTransaction(up));

  // PostgreSQL adds no constraint concurrently.
  AddIndex primary{"users", "primary", {Col("id")}};
  primary.Online = "true";
  Result<Statements> refused =
      postgres_->ReturnQuery(UpDown{.AddIndex = {primary}});
  EXPECT_EQ(refused.status().kind(), ErrorKind::kFile);
  EXPECT_EQ(Texts(*mysql_, UpDown{.AddIndex = {primary}}),
            Statements{"ALTER TABLE users ADD PRIMARY KEY (id), "
                       "ALGORITHM=INPLACE, LOCK=NONE"});
}

}  // namespace
}  // namespace quillfen
