// The dialects against their real servers and a real SQLite file: every
// statement is checked as text, run, and its effect read back from the
// server's catalogue.
#include <gtest/gtest.h>

#include <functional>

#include "session/mysql/session.h"
#include "session/postgres/session.h"
#include "session/selection.h"
#include "session/sqlite/session.h"
#include "sql/mysql_script.h"
#include "testing/captured_console.h"
#include "testing/extra_server.h"
#include "testing/scratch_database.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quillfen {
namespace {

// A file checksum as the runner passes it.
const std::string kChecksum(64, 'c');

using Statements = std::vector<std::string>;
using testing::ScratchDatabase;
using testing::Server;

// The type may be left out where the statement names columns without one, as in the index and drop
// cases. Fields of Column after the type keep their defaults; the defaults test sets Default by
// hand afterwards.
Column Col(const char* name, const char* type = "") { return {name, type}; }

// A statement template written for MySQL: backticks become the server's
// quote, {int} and {v40} its canonical spellings of int and varchar(40).
std::string Expand(std::string text, Server server) {
  // Replaces all occurrences, searching again from the start of the text after each one. A
  // replacement must therefore not contain the string it replaces, or the loop would not end;
  // "{int}" to "INT" is fine because the braces go away.
  auto replace = [&text](const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) {
      text.replace(at, from.size(), to);
    }
  };
  replace("{int}", server == Server::kMariaDb ? "INTEGER" : "INT");
  replace("{v40}", server == Server::kSqlite ? "TEXT(40)" : "VARCHAR(40)");
  if (server != Server::kMariaDb) replace("`", "\"");
  return text;
}

// Parameterised fixture: a TEST_P body runs once per server, with a new fixture object and so an
// empty console each time. Tests connect through it, run sections, then compare the captured
// output with what Printed() and Log() build and the database with what ScratchDatabase reads
// back.
class DialectOnServerTest : public ::testing::TestWithParam<Server> {
 protected:
  Server server() const { return GetParam(); }

  // The server's session, connected for `c`.
  std::unique_ptr<SqlSession> Connect(const Config& c, const Secret& password) {
    std::unique_ptr<SqlSession> d;
    // There is no default branch, and d is used right after the switch, so a server added to the
    // enumeration needs a case of its own here.
    switch (server()) {
      case Server::kSqlite:
        d = std::make_unique<SQLiteStruct>(catalogue_, console_.console());
        break;
      case Server::kMariaDb:
        d = std::make_unique<MySQLStruct>(catalogue_, console_.console());
        break;
      case Server::kPostgres:
        d = std::make_unique<PostgresStruct>(catalogue_, console_.console());
        break;
    }
    // EXPECT rather than ASSERT, since ASSERT can be used only in functions returning void. A
    // failed connection is reported here and comes back as null, so callers check for null and
    // stop before using the session.
    Status s = d->Init(c, password, ConnectOptions{});
    EXPECT_TRUE(s.ok()) << s.message();
    return s.ok() ? std::move(d) : nullptr;
  }

  // What ProcessNow prints for `id` running `statements`.
  std::string Printed(const std::string& id, const Statements& statements) {
    // The header line is printed even when no statement follows: for id "10" and no statements the
    // result is just "Executing ID :  10" and a newline. Tests use that form for empty sections
    // and for sections refused before anything ran.
    std::string out = "Executing ID :  " + id + "\n";
    for (const std::string& s : statements) {
      out += testing::StatementPrefix(server()) + s + "\n";
    }
    return out;
  }

  // Log lines from the captured console carry this fixed time, which lets tests compare the error
  // output as a whole instead of searching in it.
  std::string Log(const std::string& line) {
    return "2015/02/17 10:30:00 " + line + "\n";
  }

  // A dialect on `db`, where the usual history table exists, keeping its
  // history in `history_table` (which may not exist); `config` is left set
  // up for it.
  std::unique_ptr<SqlSession> ConnectWithHistory(ScratchDatabase& db,
                                                 Config& config,
                                                 const char* history_table) {
    // The first session uses the configuration as the database gives it, so the usual table is
    // made under its usual name. Only then is the name changed, and a second session opened that
    // looks for its history elsewhere. Given a name that does not exist, a migration gets through
    // its own statements and fails when its rows are written.
    config = db.config();
    auto setup = Connect(config, db.password());
    if (setup == nullptr || !setup->CreateMigrationTable().ok()) return nullptr;
    setup.reset();
    config.MigrationTableName = history_table;
    return Connect(config, db.password());
  }

  // The outcome of each step of `run`; how many statements of its stored
  // SQL completed goes to `stored_completed` (0 without any).
  static std::vector<SectionStep::Outcome> Outcomes(const SectionRun& run,
                                                    size_t* stored_completed) {
    // The count is set to 0 first, so a run without stored SQL does not leave the caller's old
    // value. Outcomes keep the order of the steps, which lets a test compare them with a plain
    // list.
    std::vector<SectionStep::Outcome> outcomes;
    *stored_completed = 0;
    for (const SectionStep& step : run.steps) {
      outcomes.push_back(step.outcome);
      if (step.kind == SectionStep::Kind::kStoredSql) {
        *stored_completed = step.statements_completed;
      }
    }
    return outcomes;
  }

  Catalogue catalogue_;
  // Gathers what the sessions of one test print: statement lines in out(), log lines in err(). It
  // adds up over calls, so tests call Clear() before the calls whose output they compare.
  testing::CapturedConsole console_;
};

// Inside quillfen a plain testing:: means the project's own helpers, so gtest's namespace has to
// be written ::testing and the helpers are spelled out in full here.
INSTANTIATE_TEST_SUITE_P(AllServers, DialectOnServerTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// One change to the schema, the statements expected for it and a look at its effect. An empty
// postgres or sqlite list means that the common templates apply, so these lists cannot say that a
// server should get no statement.
struct Step {
  const char* name;
  UpDown up;
  Statements all;            // templates for every server...
  Statements postgres = {};  // ...unless these are given
  Statements sqlite = {};
  // Called after the section has run, with the database to read from rather than the session, so
  // the effect is not judged by what the session reports.
  std::function<void(ScratchDatabase&)> check;
};

// Runs the steps on one database and one session. Each step builds on the schema left by those
// before it, so their order matters: the indexes need the columns added earlier and are dropped
// before those columns. The ASSERTs end the test at the first failure, as later steps would then
// fail for no reason of their own.
TEST_P(DialectOnServerTest, SchemaStatementsRunAndChangeTheSchema) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->CreateMigrationTable().ok());

  const Step steps[] = {
      {"create table",
       {.CreateTable = {{"users",
                         {Col("id", "int"), Col("name", "varchar(40)"),
                          Col("email", "varchar(40)")}}}},
       {"CREATE TABLE `users` (`id` {int},`name` {v40},`email` {v40})"},
       {},
       {},
       [](ScratchDatabase& db) {
         EXPECT_TRUE(db.HasTable("users"));
         EXPECT_TRUE(db.HasColumn("users", "email"));
       }},
      {"add two columns",
       {.AddColumn = {{"users",
                       {Col("age", "int"), Col("nick", "varchar(30)")}}}},
       {"ALTER TABLE `users` ADD `age`  {int}, ADD `nick`  VARCHAR(30)"},
       {},
       {"ALTER TABLE \"users\" ADD \"age\"  INT",
        "ALTER TABLE \"users\" ADD \"nick\"  TEXT(30)"},
       [](ScratchDatabase& db) {
         // SQLite takes one column per ALTER TABLE, hence two statements there where the other
         // servers get one. VARCHAR(30) is written out because Expand() knows a placeholder for
         // length 40 only.
         EXPECT_TRUE(db.HasColumn("users", "age"));
         EXPECT_TRUE(db.HasColumn("users", "nick"));
       }},
      {"add index in the given column order",
       {.AddIndex = {{"users", "", {Col("name"), Col("email")}}}},
       {"CREATE  INDEX idx_email_name ON `users`( `name` ,`email`  )"},
       {},
       {},
       [](ScratchDatabase& db) {
         // The index name is built from the column names in sorted order, while the index itself
         // keeps the order given: columns name, email give the name idx_email_name but are indexed
         // as name, then email.
         EXPECT_EQ(db.IndexColumns("idx_email_name"),
                   (Statements{"name", "email"}));
       }},
      {"add unique index",
       {.AddIndex = {{"users", "unique", {Col("nick")}}}},
       {"CREATE UNIQUE INDEX idx_nick ON `users`( `nick`  )"},
       {},
       {},
       [](ScratchDatabase& db) { EXPECT_TRUE(db.HasIndex("idx_nick")); }},
      {"typed drop index names the index",
       {.DropIndex = {{"users", "unique", {Col("nick")}}}},
       {"ALTER TABLE `users` DROP INDEX idx_nick"},
       {"DROP INDEX idx_nick"},
       {"DROP INDEX idx_nick"},
       [](ScratchDatabase& db) { EXPECT_FALSE(db.HasIndex("idx_nick")); }},
      {"drop index, columns in another order",
       {.DropIndex = {{"users", "", {Col("email"), Col("name")}}}},
       {"ALTER TABLE `users` DROP INDEX idx_email_name"},
       {"DROP INDEX idx_email_name"},
       {"DROP INDEX idx_email_name"},
       [](ScratchDatabase& db) {
         // The section lists email, name where the index was made with name, email. Sorting gives
         // idx_email_name both times, so the drop finds the index whatever order its columns are
         // written in.
         EXPECT_FALSE(db.HasIndex("idx_email_name"));
       }},
      {"drop two columns",
       {.DropColumn = {{"users", {Col("age"), Col("nick")}}}},
       {"ALTER TABLE `users` DROP `age` , DROP `nick` "},
       {},
       {"ALTER TABLE \"users\" DROP \"age\" ",
        "ALTER TABLE \"users\" DROP \"nick\" "},
       [](ScratchDatabase& db) {
         EXPECT_FALSE(db.HasColumn("users", "age"));
         EXPECT_FALSE(db.HasColumn("users", "nick"));
         // A column not listed is looked up too, so a drop that took more than it was asked to
         // would show.
         EXPECT_TRUE(db.HasColumn("users", "name"));
       }},
      {"rename table",
       {.RenameTable = {{"users", "people"}}},
       {"ALTER TABLE `users` RENAME `people`"},
       {"ALTER TABLE \"users\" RENAME TO \"people\""},
       {"ALTER TABLE \"users\" RENAME TO \"people\""},
       [](ScratchDatabase& db) {
         EXPECT_FALSE(db.HasTable("users"));
         EXPECT_TRUE(db.HasTable("people"));
       }},
      {"drop table",
       {.DropTable = {{"people"}}},
       {"DROP TABLE `people`"},
       {},
       {},
       [](ScratchDatabase& db) { EXPECT_FALSE(db.HasTable("people")); }},
  };
  Statements ids;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Statements want = step.all;
    if (server() == Server::kPostgres && !step.postgres.empty())
      want = step.postgres;
    // The server's own list is chosen before the templates are expanded, so placeholders and
    // backticks may be used in any of the three lists.
    if (server() == Server::kSqlite && !step.sqlite.empty()) want = step.sqlite;
    for (std::string& w : want) w = Expand(w, server());

    // The writer's text is compared before anything is run; ProcessNow below gets the same
    // section, and its printed lines are held against the same expected texts.
    Result<Statements> texts = d->writer().ReturnQuery(step.up);
    ASSERT_TRUE(texts.ok()) << texts.status().message();
    EXPECT_EQ(*texts, want);

    // Makes 20150217103000, 20150217103001 and so on. Versions come back in the byte order of
    // their text, which matches the order of running while the last part is one digit. An eleventh
    // step would get 201502171030010, which sorts before 20150217103002, and the comparison of
    // recorded versions at the end would fail.
    ids.push_back("2015021710300" + std::to_string(ids.size()));
    console_.Clear();
    Status s = d->ProcessNow({.ID = ids.back(), .Up = step.up}, step.up,
                             Direction::kUp, kChecksum)
                   .status;
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(console_.out(), Printed(ids.back(), want));
    step.check(db);
  }
  Result<Statements> recorded = d->RecordedVersions();
  ASSERT_TRUE(recorded.ok());
  // Equal lists show that the steps were recorded once each and that nothing else was.
  EXPECT_EQ(*recorded, ids);
}

TEST_P(DialectOnServerTest, NamesHoldingQuotesAndSymbols) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  const bool my = server() == Server::kMariaDb;
  // Holds both quote characters. A server's own quote has to be doubled inside a quoted name and
  // the other left alone: MariaDB gets the backtick twice and the double quote once, the other
  // servers the reverse.
  const std::string table = "odd`na\"me";
  struct Case {
    UpDown mig;
    std::string mysql, other;
  } cases[] = {
      {{.CreateTable = {{table, {Col("col-1", "int")}}}},
       "CREATE TABLE `odd``na\"me` (`col-1` INTEGER)",
       "CREATE TABLE \"odd`na\"\"me\" (\"col-1\" INT)"},
      {{.AddIndex = {{table, "", {Col("col-1")}}}},
       "CREATE  INDEX `idx_col-1` ON `odd``na\"me`( `col-1`  )",
       "CREATE  INDEX \"idx_col-1\" ON \"odd`na\"\"me\"( \"col-1\"  )"},
  };
  // The index case needs the table and column made by the case before it. The hyphen in col-1
  // carries over into idx_col-1, which is why this index name is quoted while idx_nick in the
  // schema test is not.
  for (const Case& c : cases) {
    Result<Statements> texts = d->writer().ReturnQuery(c.mig);
    ASSERT_TRUE(texts.ok()) << texts.status().message();
    ASSERT_EQ(*texts, Statements{my ? c.mysql : c.other});
    Status s = d->execQuery(texts->front()).status;
    ASSERT_TRUE(s.ok()) << s.message();
  }
  EXPECT_TRUE(db.HasTable(table));
  EXPECT_TRUE(db.HasColumn(table, "col-1"));
  EXPECT_TRUE(db.HasIndex("idx_col-1"));
  // The text of the drop is not compared, only run: finding the index gone shows that it was named
  // and quoted the same way as when it was made.
  Result<Statements> drop =
      d->writer().ReturnQuery({.DropIndex = {{table, "", {Col("col-1")}}}});
  ASSERT_TRUE(drop.ok());
  ASSERT_TRUE(d->execQuery(drop->front()).ok()) << drop->front();
  EXPECT_FALSE(db.HasIndex("idx_col-1"));
}

// Compares texts without running them, so no history table is created. The templates go through
// Expand(), which puts in the quotes of the server under test.
TEST_P(DialectOnServerTest, HistoryStatementTexts) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  using H = SqlWriter::History;
  const std::string v = "20150217103000";
  struct Case {
    H which;
    const char* want;
  } cases[] = {
      {H::kCreate,
       "CREATE TABLE `schema_migrations` (`version` VARCHAR(15) NOT NULL "
       "PRIMARY KEY)"},
      {H::kLast, "SELECT max(`version`) FROM `schema_migrations`"},
      {H::kAll, "SELECT `version` FROM `schema_migrations`"},
      {H::kCheck,
       "SELECT `version` FROM `schema_migrations` WHERE "
       "`version`='20150217103000'"},
      {H::kInsert,
       "INSERT INTO `schema_migrations`(`version`) VALUES "
       "('20150217103000')"},
      {H::kDelete,
       "DELETE FROM `schema_migrations` WHERE "
       "`version`='20150217103000'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // SQLite keeps the table in one b-tree keyed on the version.
    const std::string suffix =
        c.which == H::kCreate && server() == Server::kSqlite ? " WITHOUT ROWID"
                                                             : "";
    // The version is passed for all kinds of statement, though the texts for creating the table,
    // finding the last version and listing them all do not contain it.
    EXPECT_EQ(d->writer().historyStatement(c.which, v),
              Expand(c.want, server()) + suffix);
  }
}

TEST_P(DialectOnServerTest, HistoryTableLifecycle) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);

  ASSERT_TRUE(d->CreateMigrationTable().ok());
  EXPECT_EQ(console_.err(), Log("Table Created Successfully."));
  EXPECT_TRUE(db.HasColumn("schema_migrations", "version"));
  console_.Clear();
  // Creating the table again is an error and not quietly accepted. The error is handed back in the
  // status alone; the success line must not be logged.
  Status again = d->CreateMigrationTable();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.kind(), ErrorKind::kDatabase);
  EXPECT_EQ(console_.err(), "");

  EXPECT_EQ(*d->RecordedVersions(), Statements{});

  // Stored SQL only, then a section holding nothing: both are recorded.
  console_.Clear();
  UpDown sql_only{.Sql = "CREATE TABLE stored (x INTEGER)"};
  ASSERT_TRUE(
      d->ProcessNow({.ID = "9"}, sql_only, Direction::kUp, kChecksum).ok());
  ASSERT_TRUE(d->ProcessNow({.ID = "10"}, {}, Direction::kUp, kChecksum).ok());
  EXPECT_EQ(console_.out(), Printed("9", {"CREATE TABLE stored (x INTEGER)"}) +
                                Printed("10", {}));
  EXPECT_TRUE(db.HasTable("stored"));

  // Byte order of the text: "10" before "9".
  EXPECT_EQ(*d->RecordedVersions(), (Statements{"10", "9"}));
  EXPECT_TRUE(*d->checkMigrationExecutedForID("10"));
  EXPECT_FALSE(*d->checkMigrationExecutedForID("11"));
  // The quotes inside the version must reach the server as part of the value. Put into the
  // statement as they stand, they would make the condition version='1' OR '1'='1', which is true
  // for the rows 9 and 10, and the answer would be true.
  Result<bool> sneaky = d->checkMigrationExecutedForID("1' OR '1'='1");
  ASSERT_TRUE(sneaky.ok()) << sneaky.status().message();
  EXPECT_FALSE(*sneaky);

  // Down deletes the row; an unrecorded down version deletes nothing.
  ASSERT_TRUE(d->ProcessNow({.ID = "9"}, {}, Direction::kDown, kChecksum).ok());
  ASSERT_TRUE(
      d->ProcessNow({.ID = "12345"}, {}, Direction::kDown, kChecksum).ok());
  EXPECT_EQ(*d->RecordedVersions(), Statements{"10"});

  // Versions that read as 0 are skipped without a word, both ways.
  console_.Clear();
  // A version is read as a whole number, so "12a" counts as 0 and not as 12. The section would
  // create the table stored a second time, which the server refuses; a good status therefore also
  // shows that its SQL was not run.
  for (const char* id : {"0", "", "12a", "000"}) {
    ASSERT_TRUE(
        d->ProcessNow({.ID = id}, sql_only, Direction::kUp, kChecksum).ok());
    ASSERT_TRUE(
        d->ProcessNow({.ID = id}, sql_only, Direction::kDown, kChecksum).ok());
  }
  // Not even the "Executing ID" line appears for a skipped version.
  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(*d->RecordedVersions(), Statements{"10"});
}

TEST_P(DialectOnServerTest, GeneratedStatementRunsBeforeStoredSql) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->CreateMigrationTable().ok());
  // The stored SQL fills the table that the generated statement creates, so running the two in the
  // other order would fail at the first INSERT.
  UpDown both{
      .CreateTable = {{"t", {Col("x", "int")}}},
      .Sql = "INSERT INTO t (x) VALUES (7); INSERT INTO t (x) VALUES (8)"};
  console_.Clear();
  ASSERT_TRUE(d->ProcessNow({.ID = "5"}, both, Direction::kUp, kChecksum).ok());
  // Stored SQL is printed as one entry, just as it was written, although it holds two statements.
  EXPECT_EQ(console_.out(),
            Printed("5", {Expand("CREATE TABLE `t` (`x` {int})", server()),
                          both.Sql}));
  EXPECT_EQ(db.Column("SELECT x FROM t ORDER BY x"), (Statements{"7", "8"}));
  EXPECT_EQ(*d->RecordedVersions(), Statements{"5"});
}

TEST_P(DialectOnServerTest, FailingSectionsAreNotRecorded) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->CreateMigrationTable().ok());

  // An error in the second statement of stored SQL counts.
  UpDown stored{.Sql =
                    "CREATE TABLE s1 (x INTEGER); "
                    "INSERT INTO nowhere (x) VALUES (1)"};
  Status s =
      d->ProcessNow({.ID = "1"}, stored, Direction::kUp, kChecksum).status;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
  EXPECT_NE(s.message().find("nowhere"), std::string::npos) << s.message();
  // PostgreSQL treats several statements sent in one text as one transaction, so the failing
  // INSERT takes the CREATE TABLE with it. On the other two servers the first statement has taken
  // effect by itself and s1 stays.
  EXPECT_EQ(db.HasTable("s1"), server() != Server::kPostgres);

  // A generated statement that fails.
  s = d->ProcessNow({.ID = "2"}, {.DropTable = {{"missing"}}}, Direction::kUp,
                    kChecksum)
          .status;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.kind(), ErrorKind::kDatabase);

  // An unsupported type: announced, then nothing runs.
  console_.Clear();
  // The type is refused while the statement is being written, before the server is asked, so the
  // header is printed with no statement line after it and the error kind is not kDatabase.
  s = d->ProcessNow({.ID = "3"}, {.CreateTable = {{"u", {Col("a", "nosuch")}}}},
                    Direction::kUp, kChecksum)
          .status;
  EXPECT_EQ(s.message(), "UnSupported DataType");
  EXPECT_EQ(s.kind(), ErrorKind::kUnsupportedType);
  EXPECT_EQ(console_.out(), Printed("3", {}));

  // Two operations in one section: an error naming the section.
  s = d->ProcessNow({.ID = "4"},
                    {.CreateTable = {{"a", {}}}, .DropTable = {{"b"}}},
                    Direction::kDown, kChecksum)
          .status;
  EXPECT_FALSE(s.ok());
  // rfind with position 0 can match only at the start, so this tests for a prefix. The word "down"
  // in it comes from the direction passed in.
  EXPECT_EQ(s.message().rfind("the down section holds more than one", 0), 0u)
      << s.message();

  // None of the failures above left a version behind, whether the section failed in the server or
  // was refused before reaching it.
  EXPECT_EQ(*d->RecordedVersions(), Statements{});
  EXPECT_FALSE(db.HasTable("u"));
}

// CreateMigrationTable is deliberately not called here, so the calls below fail on the missing
// table. Each of them logs a line of its own, while the server's message comes back in the status.
TEST_P(DialectOnServerTest, MissingHistoryTable) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* name;
    std::function<Status()> call;
    const char* logged;
  } cases[] = {
      {"all", [&] { return d->RecordedVersions().status(); },
       "schema_migrations table doesn't exists"},
      {"check", [&] { return d->checkMigrationExecutedForID("1").status(); },
       "couldn't able to execute the check version query..."},
      {"record",
       [&] {
         // With an empty section, the history row is the only thing left to change. The line
         // logged when that fails is the same for a down, which removes the row, as for an up.
         return d->ProcessNow({.ID = "1"}, {}, Direction::kDown, kChecksum)
             .status;
       },
       "not able to add version to the existing migration table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Clear();
    Status s = c.call();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), ErrorKind::kDatabase);
    EXPECT_NE(s.message().find("schema_migrations"), std::string::npos)
        << s.message();
    EXPECT_EQ(console_.err(), Log(c.logged));
  }
}

TEST_P(DialectOnServerTest, HistoryTableNameHoldingQuotes) {
  QF_SCRATCH_DATABASE(db, server());
  Config c = db.config();
  // The configured name takes part in creating, inserting, listing and checking, so each of these
  // has to quote it. It holds both quote characters, which means that one of them needs doubling
  // on whichever server is under test.
  c.MigrationTableName = "hist`o\"ry";
  auto d = Connect(c, db.password());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->CreateMigrationTable().ok());
  EXPECT_TRUE(db.HasTable("hist`o\"ry"));
  ASSERT_TRUE(
      d->ProcessNow({.ID = "20150217103000"}, {}, Direction::kUp, kChecksum)
          .ok());
  EXPECT_EQ(*d->RecordedVersions(), Statements{"20150217103000"});
  EXPECT_TRUE(*d->checkMigrationExecutedForID("20150217103000"));
}

// A failing migration, opened and closed as the runner does. Where schema
// changes roll back (PostgreSQL, SQLite, one transaction; PostgreSQL sends
// it as one text) nothing is left applied or recorded; MySQL gets the
// statements and history row as one text and the steps before the failing
// one stay applied. Either way the failing step is named, the statement
// lines printed are those reached, later steps do not run, and the
// connection is ready for the next migration.
TEST_P(DialectOnServerTest, MigrationStopsAtTheFailingStep) {
  using Outcome = SectionStep::Outcome;
  const bool rolls_back = server() != Server::kMariaDb;
  const std::string create_t = Expand("CREATE TABLE `t` (`x` {int})", server());
  // The first statement works and the second fails because there is no table nowhere, so one
  // statement is counted as completed.
  const char* stored_sql =
      "CREATE TABLE s (x INTEGER); INSERT INTO nowhere (x) VALUES (1)";
  struct Case {
    const char* name;
    const char* history_table;
    UpDown up;
    Statements printed;
    // One entry per step, in order: the generated statement if there is one, the stored SQL if
    // there is any, the checksum row, then the history row. A section with a generated statement
    // and stored SQL thus has four entries, the others three.
    std::vector<Outcome> outcomes;
    // Stays 0 when the stored SQL went through as a whole: the case that creates s and s2 and then
    // fails at the checksum row expects 0, not 2.
    size_t stored_completed;        // of the failing stored SQL
    // Used for MySQL alone; on the other servers both tables looked up must be gone. It need not
    // name s2, as the loop below looks for t and s only.
    std::vector<std::string> kept;  // tables left without a rollback
    const char* logged;
  } cases[] = {
      {"generated statement",
       "schema_migrations",
       {.DropTable = {{"missing"}}},
       {Expand("DROP TABLE `missing`", server())},
       {Outcome::kFailed, Outcome::kNotRun, Outcome::kNotRun},
       0,
       {},
       ""},
      {"stored SQL after a generated statement",
       "schema_migrations",
       {.CreateTable = {{"t", {Col("x", "int")}}}, .Sql = stored_sql},
       {create_t, stored_sql},
       {Outcome::kApplied, Outcome::kFailed, Outcome::kNotRun,
        Outcome::kNotRun},
       1,
       {"t", "s"},
       ""},
      // Stored SQL whose statements cannot be told apart for sure (a
      // backslash inside quotes) goes in a text of its own on MySQL.
      {"stored SQL that is not divided",
       "schema_migrations",
       {.Sql = "CREATE TABLE s (x INTEGER); INSERT INTO nowhere (x) VALUES "
               "('a\\\\b')"},
       {"CREATE TABLE s (x INTEGER); INSERT INTO nowhere (x) VALUES "
        "('a\\\\b')"},
       {Outcome::kFailed, Outcome::kNotRun, Outcome::kNotRun},
       1,
       {"s"},
       ""},
      {"checksum row after stored SQL",
       "no_history",
       {.Sql = "CREATE TABLE s (x INTEGER); CREATE TABLE s2 (x INTEGER);\n"
               "-- the end"},
       {"CREATE TABLE s (x INTEGER); CREATE TABLE s2 (x INTEGER);\n-- the end"},
       {Outcome::kApplied, Outcome::kFailed, Outcome::kNotRun},
       0,
       {"s"},
       "not able to update the checksum table no_history_checksums"},
      // The checksum row goes first: the history row is not reached.
      {"checksum row",
       "no_history",
       {.CreateTable = {{"t", {Col("x", "int")}}}},
       {create_t},
       {Outcome::kApplied, Outcome::kFailed, Outcome::kNotRun},
       0,
       {"t"},
       "not able to update the checksum table no_history_checksums"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new database for each case, because MySQL keeps tables from a failed migration and the
    // next case would then fail on creating t or s again.
    QF_SCRATCH_DATABASE(db, server());
    Config config;
    auto d = ConnectWithHistory(db, config, c.history_table);
    ASSERT_NE(d, nullptr);
    console_.Clear();

    // Declared outside the block so that it outlives the unit. The unit goes without Commit() at
    // the closing brace, and the checks below must see the database after that.
    SectionRun run;
    {
      Result<std::unique_ptr<MigrationTransaction>> unit =
          d->BeginMigration(RunSafety{});
      ASSERT_TRUE(unit.ok()) << unit.status().message();
      // The unit itself says whether its work can be taken back; the expectations below about kept
      // tables rest on the same value.
      EXPECT_EQ((*unit)->unit().transaction, rolls_back);
      run = (*unit)->Run({.ID = "1"}, c.up, Direction::kUp, kChecksum);
    }  // rolled back
    ASSERT_FALSE(run.ok());
    // An error in a statement must not be taken for a broken connection.
    EXPECT_FALSE(run.connection_lost);
    EXPECT_EQ(run.status.kind(), ErrorKind::kDatabase) << run.status.message();
    EXPECT_EQ(console_.out(), Printed("1", c.printed));
    EXPECT_EQ(console_.err(), *c.logged == '\0' ? "" : Log(c.logged));
    size_t stored_completed = 0;
    EXPECT_EQ(Outcomes(run, &stored_completed), c.outcomes);
    EXPECT_EQ(stored_completed, c.stored_completed);
    for (const char* table : {"t", "s"}) {
      const bool kept = !rolls_back && std::find(c.kept.begin(), c.kept.end(),
                                                 table) != c.kept.end();
      EXPECT_EQ(db.HasTable(table), kept) << table;
    }

    // Nothing left open or aborted: the connection answers, and the next
    // migration commits.
    EXPECT_TRUE(d->HistoryTableExists().ok());
    // Some cases ran with a history table that does not exist. The following migration has to be
    // recorded, so it gets the name of the table that does.
    config.MigrationTableName = "schema_migrations";
    auto next = Connect(config, db.password());
    ASSERT_NE(next, nullptr);
    d.reset();
    Result<std::unique_ptr<MigrationTransaction>> unit =
        next->BeginMigration(RunSafety{});
    ASSERT_TRUE(unit.ok());
    run = (*unit)->Run({.ID = "2"}, {.Sql = "CREATE TABLE u (x INTEGER)"},
                       Direction::kUp, kChecksum);
    ASSERT_TRUE(run.ok()) << run.status.message();
    ASSERT_TRUE((*unit)->Commit().ok());
    EXPECT_TRUE(db.HasTable("u"));
    // Version 1 is missing on MySQL too, even where its tables were kept: a failed migration is
    // not recorded.
    EXPECT_EQ(*next->RecordedVersions(), Statements{"2"});
  }
}

// A history row and its checksum row are kept together or not at all: on
// MySQL, which commits the migration's statements one by one, in a
// transaction of their own after them. An up whose history row fails (the
// version is recorded already) leaves no checksum row; a down whose
// checksum row fails (there is no checksum table) leaves the version
// recorded.
TEST_P(DialectOnServerTest, HistoryAndChecksumRowsStandOrFallTogether) {
  using Outcome = SectionStep::Outcome;
  const bool my = server() == Server::kMariaDb;
  QF_SCRATCH_DATABASE(db, server());
  Config config;
  auto d = ConnectWithHistory(db, config, "schema_migrations");
  ASSERT_NE(d, nullptr);
  Result<std::unique_ptr<Connection>> connected = db.Connect();
  ASSERT_TRUE(connected.ok()) << connected.status().message();
  // Borrowed from connected, which has to stay alive as long as probe is used. The rows are
  // prepared over this second connection so that no session takes part in setting up the failures.
  Connection* probe = connected->get();
  // Version 1 is recorded in advance without a checksum row. Running it up then breaks the primary
  // key at the history row, and a checksum row found afterwards could only have come from that
  // run.
  ASSERT_TRUE(probe
                  ->Execute(d->writer().historyStatement(
                      SqlWriter::History::kInsert, "1"))
                  .ok());
  // A history table with no unpaired_checksums beside it, so taking version 2 down fails at the
  // checksum row.
  ASSERT_TRUE(probe
                  ->Execute("CREATE TABLE unpaired (version VARCHAR(15) NOT "
                            "NULL PRIMARY KEY)")
                  .ok());
  ASSERT_TRUE(
      probe->Execute("INSERT INTO unpaired (version) VALUES ('2')").ok());
  struct Case {
    const char* name;
    const char* history_table;
    Migration migration;
    Direction direction;
    // The two rows are written in opposite orders: an up does the checksum row and then the
    // history row, a down the history row first. In both cases the second one fails. On MySQL the
    // row before it is then reported as not run, because the transaction holding the two rows has
    // been undone.
    std::vector<Outcome> outcomes;  // generated, then the rows in order
    const char* logged;
  } cases[] = {
      {"up, the history row fails",
       "schema_migrations",
       {.ID = "1"},
       Direction::kUp,
       {Outcome::kApplied, my ? Outcome::kNotRun : Outcome::kApplied,
        Outcome::kFailed},
       "not able to add version to the existing migration table"},
      {"down, the checksum row fails",
       "unpaired",
       {.ID = "2"},
       Direction::kDown,
       {Outcome::kApplied, my ? Outcome::kNotRun : Outcome::kApplied,
        Outcome::kFailed},
       "not able to update the checksum table unpaired_checksums"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.MigrationTableName = c.history_table;
    auto session = Connect(config, db.password());
    ASSERT_NE(session, nullptr);
    console_.Clear();
    // Gives t_1 and t_2. The cases share one database and MySQL keeps the tables, so the names
    // must differ.
    const std::string table = std::string("t_") + c.migration.ID;
    // The up reaches its rows after a generated statement and the down after stored SQL, so both
    // kinds of section are tried ahead of the failing rows.
    UpDown section =
        c.direction == Direction::kUp
            ? UpDown{.CreateTable = {{table, {Col("x", "int")}}}}
            : UpDown{.Sql = "CREATE TABLE " + table + " (x INTEGER)"};
    SectionRun run;
    {
      Result<std::unique_ptr<MigrationTransaction>> unit =
          session->BeginMigration(RunSafety{});
      ASSERT_TRUE(unit.ok()) << unit.status().message();
      run = (*unit)->Run(c.migration, section, c.direction, kChecksum);
    }  // rolled back
    ASSERT_FALSE(run.ok());
    size_t stored_completed = 0;
    EXPECT_EQ(Outcomes(run, &stored_completed), c.outcomes);
    EXPECT_EQ(console_.err(), Log(c.logged));
    EXPECT_EQ(db.HasTable(table), my);
    // Nothing of the rows changed: no checksum row was added, and the
    // version removed is still recorded.
    EXPECT_EQ(db.Column("SELECT version FROM schema_migrations_checksums"),
              Statements{});
    EXPECT_EQ(db.Column("SELECT version FROM unpaired"), Statements{"2"});
    EXPECT_EQ(db.Column("SELECT version FROM schema_migrations"),
              Statements{"1"});
  }
}

// The division of stored SQL into statements that MySQL's one text relies
// on is the server's: each statement counted gives one result.
TEST(MySqlScriptOnServerTest, EachStatementCountedGivesOneResult) {
  QF_SCRATCH_DATABASE(db, Server::kMariaDb);
  Result<std::unique_ptr<Connection>> connected = db.Connect();
  ASSERT_TRUE(connected.ok()) << connected.status().message();
  Connection* probe = connected->get();
  // The texts share one database and run in order: later ones insert into the table a made by the
  // first. They try semicolons inside comments and quotes, which must not divide, and "1--1",
  // where the dashes are not followed by a blank and so begin no comment. "SELECT 2 -- ; SELECT 3"
  // is a single statement, its rest being comment.
  for (const char* sql : {
           "CREATE TABLE a (x INT);\n-- the end\n",
           "CREATE TABLE b (x INT); # the end",
           "/* c; */ INSERT INTO a VALUES (1); SELECT 'x;y', `x` FROM a",
           "SELECT 1--1; SELECT 2 -- ; SELECT 3",
           "/*!40101 SET @x = 1 */; BEGIN; INSERT INTO a VALUES (2); COMMIT",
           "DROP TABLE IF EXISTS c; CREATE TABLE c (event INT)",
       }) {
    SCOPED_TRACE(sql);
    std::optional<sql::MySqlScript> script = sql::DivideMySqlScript(sql);
    // There is no value for SQL that cannot be divided for sure, so a text added to the list must
    // be one that can.
    ASSERT_TRUE(script.has_value());
    CallOutcome outcome = probe->ExecuteBatch(sql);
    ASSERT_TRUE(outcome.ok()) << outcome.status.message();
    // The server drops the closing ";" and blanks of a whole text, not the
    // comment after them, which is a result of its own: in one text with
    // more after it, the comment goes with the next statement.
    const std::string text(sql);
    const bool trailing_comment =
        script->terminated &&
        text.find_last_not_of(" \n;") != text.find_last_of(';');
    EXPECT_EQ(outcome.statements_run,
              script->statements + (trailing_comment ? 1 : 0));
  }
}

// The same shape succeeding: both parts applied, the version recorded once.
TEST_P(DialectOnServerTest, MigrationInTransactionCommits) {
  QF_SCRATCH_DATABASE(db, server());
  auto d = Connect(db.config(), db.password());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->CreateMigrationTable().ok());
  // The first round has a generated statement alone, the second adds stored SQL of two statements.
  // The tables t1 and t2 and the versions 1 and 2 keep the rounds apart in the one database.
  for (const char* sql : {"",
                          "CREATE TABLE s (x INTEGER); CREATE TABLE s2 "
                          "(x INTEGER)"}) {
    SCOPED_TRACE(sql);
    const std::string id = *sql == '\0' ? "1" : "2";
    // The unit ends with each round of the loop, before the same session begins the next
    // migration.
    Result<std::unique_ptr<MigrationTransaction>> unit =
        d->BeginMigration(RunSafety{});
    ASSERT_TRUE(unit.ok());
    SectionRun run = (*unit)->Run(
        {.ID = id},
        {.CreateTable = {{"t" + id, {Col("x", "int")}}}, .Sql = sql},
        Direction::kUp, kChecksum);
    ASSERT_TRUE(run.ok()) << run.status.message();
    ASSERT_TRUE((*unit)->Commit().ok());
    // A unit runs one section, and commits once.
    EXPECT_FALSE((*unit)->Run({.ID = "9"}, {}, Direction::kUp, kChecksum).ok());
    EXPECT_FALSE((*unit)->Commit().ok());
    EXPECT_TRUE(db.HasTable("t" + id));
  }
  EXPECT_TRUE(db.HasTable("s2"));
  // Version 9, offered to units that had already committed, is not in the list.
  EXPECT_EQ(*d->RecordedVersions(), (Statements{"1", "2"}));
}

// Column defaults holding backslashes and quotes are stored as typed,
// whatever the server makes of a backslash in a text literal: as its
// settings have it when the session connects (MariaDB's NO_BACKSLASH_ESCAPES
// for the whole server, on a server of the test's own; PostgreSQL's
// standard_conforming_strings off for the database), and once a statement
// of the run has set it back.
TEST(LiteralModeOnServerTest, DefaultsAreStoredAsTyped) {
  // The values are a\b, ends\, it's \' so and C:\new\table. Where a backslash escapes, the second
  // would swallow the closing quote of its literal if sent unchanged, and the last would turn \n
  // and \t into a line break and a tab.
  const std::vector<std::string> typed = {"a\\b", "ends\\", "it's \\' so",
                                          "C:\\new\\table"};
  // SQLite is left out because it takes a backslash in a text literal as it stands and has no
  // setting to change that.
  for (Server server : {Server::kMariaDb, Server::kPostgres}) {
    SCOPED_TRACE(testing::ServerName(server));
    QF_REQUIRE_SERVER(test_server, server);
    const bool my = server == Server::kMariaDb;
    // Declared before db and so destroyed after it: the server has to outlive the scratch database
    // made on it.
    std::unique_ptr<testing::ExtraServer> extra;
    // SET GLOBAL reaches later connections to the whole server and would disturb other tests on a
    // shared one. On PostgreSQL the setting is tied to the scratch database, so the usual server
    // will do.
    if (my) {
      extra = std::make_unique<testing::ExtraServer>(
          std::string(QUILLFEN_SOURCE_DIR) + "/scripts/db_servers.sh", server,
          testing::FreeLoopbackPort());
      ASSERT_TRUE(extra->status().ok()) << extra->status().message();
    }
    ScratchDatabase db(my ? extra->settings() : test_server);
    ASSERT_TRUE(db.status().ok()) << db.status().message();
    Result<std::unique_ptr<Connection>> admin = db.Connect();
    ASSERT_TRUE(admin.ok()) << admin.status().message();
    const std::string mode =
        my ? "SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, "
             "',NO_BACKSLASH_ESCAPES')"
           : "ALTER DATABASE \"" + db.settings().database +
                 "\" SET standard_conforming_strings = off";
    // Both settings apply to sessions that start later, not to this one, so the session under test
    // has to connect after this line.
    ASSERT_TRUE((*admin)->Execute(mode).ok()) << mode;

    Catalogue catalogue;
    testing::CapturedConsole console;
    std::unique_ptr<SqlSession> d;
    if (my) {
      d = std::make_unique<MySQLStruct>(catalogue, console.console());
    } else {
      d = std::make_unique<PostgresStruct>(catalogue, console.console());
    }
    ASSERT_TRUE(d->Init(db.config(), db.password(), ConnectOptions{}).ok());
    ASSERT_TRUE(d->CreateMigrationTable().ok());
    const std::string back =
        my ? "SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, "
             "'NO_BACKSLASH_ESCAPES', '')"
           : "SET standard_conforming_strings = on";
    // Both rounds use the same session. In the second the literal mode differs from the one found
    // on connecting, so a session that went on using what it learned then would store the defaults
    // wrongly.
    for (const std::string table : {"in_the_servers_mode", "set_back"}) {
      SCOPED_TRACE(table);
      if (table == "set_back") {
        ASSERT_TRUE(d->execQuery(back).ok());
      }
      CreateTable create{table, {}};
      for (size_t i = 0; i < typed.size(); ++i) {
        Column c = Col(("c" + std::to_string(i)).c_str(), "varchar(40)");
        c.Default = typed[i];
        create.Columns.push_back(c);
      }
      // A row can be inserted by giving id alone, which leaves the columns c0 to c3 to take their
      // defaults.
      create.Columns.push_back(Col("id", "int"));
      SectionRun run =
          d->ProcessNow({.ID = table == "set_back" ? "2" : "1"},
                        {.CreateTable = {create}}, Direction::kUp, kChecksum);
      ASSERT_TRUE(run.ok()) << run.status.message();
      ASSERT_TRUE(
          (*admin)->Execute("INSERT INTO " + table + " (id) VALUES (1)").ok());
      for (size_t i = 0; i < typed.size(); ++i) {
        // Reads the value the server filled in, not the text of the default, so the comparison
        // covers what a user of the table would get.
        EXPECT_EQ(db.Column("SELECT c" + std::to_string(i) + " FROM " + table),
                  Statements{typed[i]});
      }
    }
  }
}

// Tries the ways of giving the port to setDB, which chooses the dialect from the configured type
// and connects. SQLite has no host or port and is left out.
TEST(DialectHostPortTest, HostAndPortReachTheServer) {
  for (Server server : {Server::kMariaDb, Server::kPostgres}) {
    SCOPED_TRACE(testing::ServerName(server));
    QF_SCRATCH_DATABASE(db, server);
    Catalogue catalogue;
    testing::CapturedConsole console;
    // A port written after the host is used in place of the separate one, be that 3306 or 1. Port
    // 1 alone is expected to have no server, which shows that the separate port is really used
    // when the host carries none.
    struct Case {
      const char* name;
      std::string host, port;
      bool connects;
    } cases[] = {
        {"host and port", db.settings().host, db.settings().port, true},
        {"host:port with the default port",
         db.settings().host + ":" + db.settings().port, "3306", true},
        {"wrong port", db.settings().host, "1", false},
        {"host:port wins over the port",
         db.settings().host + ":" + db.settings().port, "1", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Config config = db.config();
      config.DbHostname = c.host;
      config.DbPort = c.port;
      auto d = setDB(ParseDbType(config.DbType).value(), config, db.password(),
                     catalogue, console.console());
      EXPECT_EQ(d.ok(), c.connects) << d.status().message();
      if (!d.ok()) continue;
      // The server answers (about the history table not made yet).
      Status s = (*d)->RecordedVersions().status();
      EXPECT_NE(s.message().find("schema_migrations"), std::string::npos)
          << s.message();
    }
  }
}

}  // namespace
}  // namespace quillfen
