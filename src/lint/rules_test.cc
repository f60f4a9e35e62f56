// The rules over a table of migrations, offline: every dangerous one is
// flagged with the findings named, every safe one with none.
#include "lint/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/catalogue.h"
#include "document/codec.h"
#include "lint/lint_run.h"
#include "sql/sql_writer.h"

namespace quillfen::lint {
namespace {

constexpr DbType kPg = DbType::kPostgres;
constexpr DbType kMy = DbType::kMySQL;
constexpr DbType kLite = DbType::kSQLite;

// Filled by position, so a case that sets `transactions` must also write out `down`, even if only
// to repeat the default.
struct Case {
  const char* name;
  DbType db;
  // The up section as JSON; a bare SQL text (not starting with "{") is its
  // stored SQL.
  std::string up;
  // "rule:severity" of each finding, in order.
  std::vector<std::string> expected;
  // The down section; a non-empty one keeps empty-down out of the cases
  // that are not about it.
  std::string down = R"({"sql": "SELECT 1"})";
  // False stands for a run with -noTransaction. The CONCURRENTLY cases need it, since inside a
  // transaction the statement is flagged before the number of statements is looked at.
  bool transactions = true;
};

// Wraps SQL as a JSON section. It escapes newlines, quotes and backslashes only, so a case with a
// tab or another control character would need more here. DROP TABLE "users" becomes {"sql": "DROP
// TABLE \"users\""}.
std::string Section(const std::string& text) {
  // Passes JSON through untouched, which also lets "{}" stand for an empty section.
  if (text.starts_with("{")) return text;
  std::string escaped;
  for (char c : text) {
    // JSON does not allow a raw newline inside a string. The "mysql comments" case relies on this:
    // its line comments must still end where they do in the SQL.
    if (c == '\n') {
      escaped += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "{\"sql\": \"" + escaped + "\"}";
}

// One record for table users with a column "a" of type int, to be placed in a list such as
// addColumn. `members` goes in right after the datatype, so it must be empty or begin with a
// comma: , "notNull": "true" makes the column NOT NULL.
std::string Col(const std::string& members) {
  return R"({"tableName": "users", "columns": [{"fieldname": "a", "datatype": "int")" +
         members + "}]}";
}

// Takes a case the whole way, from the JSON of a migration through decoding and LintTargets to the
// list of findings, so it covers the reading of SQL and records as well as the rules.
std::vector<std::string> Lint(const Case& c) {
  Migration m;
  const std::string json = R"({"id": "1", "up": )" + Section(c.up) +
                           R"(, "down": )" + Section(c.down) + "}";
  // EXPECT and not ASSERT, here and below: ASSERT returns without a value and does not compile in
  // a function that returns one.
  EXPECT_TRUE(DecodeJson(json, &m).ok()) << json;
  const Catalogue catalogue;
  // The writer is made for the case's own database, with that database's quote character, because
  // records have to be judged by what they become on that server.
  const std::unique_ptr<SqlWriter> writer =
      NewSqlWriter(c.db, catalogue,
                   SqlNames{std::string(FactsOf(c.db).quote), "idx", "",
                            "schema_migrations"});
  // No database is passed, so no table size is known and a finding that depends on size comes out
  // as an error. That is why the tables below expect "error" even for rules that can be milder
  // when connected.
  Result<LintReport> report = LintTargets(
      {{"./1.json.qlfen", m}}, LintOptions{c.db, 100000, c.transactions, true},
      *writer, nullptr);
  EXPECT_TRUE(report.ok()) << report.status().message();
  std::vector<std::string> found;
  // A failed report has no findings to read. Returning an empty list cannot hide the failure in a
  // case that expects none, because the EXPECT above has already recorded it.
  if (!report.ok()) return found;
  for (const Finding& f : report->findings) {
    // Severity is part of the compared text, so a rule that keeps its name but turns from error to
    // warning fails its case.
    found.push_back(f.rule + ":" + std::string(SeverityWord(f.severity)));
    EXPECT_FALSE(f.message.empty());
  }
  return found;
}

// The expected findings are the complete list, in order. Most cases isolate one rule; some show
// that one statement can carry several changes: "pg several clauses" gives a finding for each
// clause, "mysql change renames" one for the rename and one for the type, and "pg identity column
// record" one for the rewrite and one for the index. The only warnings are empty-down and the
// transaction commands on MySQL. "pg concurrently beside others" runs without a transaction, so
// only the second statement can be the cause.
const Case kDangerous[] = {
    // PostgreSQL, stored SQL
    {"pg index",
     kPg,
     "CREATE INDEX i ON users (email)",
     {"index-not-online:error"}},
    {"pg unique index",
     kPg,
     "CREATE UNIQUE INDEX i ON public.users (email)",
     {"index-not-online:error"}},
    {"pg unique constraint",
     kPg,
     "ALTER TABLE users ADD CONSTRAINT u UNIQUE (email)",
     {"index-not-online:error"}},
    {"pg primary key",
     kPg,
     "ALTER TABLE users ADD PRIMARY KEY (id)",
     {"index-not-online:error"}},
    {"pg concurrently in transaction",
     kPg,
     "CREATE INDEX CONCURRENTLY i ON users (email)",
     {"concurrently-in-transaction:error"}},
    {"pg concurrently beside others",
     kPg,
     "CREATE INDEX CONCURRENTLY i ON users (email); ANALYZE users",
     {"concurrently-in-transaction:error"},
     R"({"sql": "SELECT 1"})",
     false},
    {"pg drop index concurrently",
     kPg,
     "DROP INDEX CONCURRENTLY i",
     {"concurrently-in-transaction:error"}},
    {"pg not null without default",
     kPg,
     "ALTER TABLE users ADD COLUMN a int NOT NULL",
     {"add-column-not-null:error"}},
    {"pg volatile default",
     kPg,
     "ALTER TABLE users ADD COLUMN u uuid DEFAULT gen_random_uuid()",
     {"volatile-default:error"}},
    {"pg clock default",
     kPg,
     "ALTER TABLE users ADD COLUMN t timestamptz NOT NULL DEFAULT "
     "clock_timestamp()",
     {"volatile-default:error"}},
    {"pg serial column",
     kPg,
     "ALTER TABLE users ADD COLUMN n bigserial",
     {"volatile-default:error"}},
    {"pg identity column",
     kPg,
     "ALTER TABLE users ADD COLUMN n int GENERATED ALWAYS AS IDENTITY",
     {"volatile-default:error"}},
    {"pg stored generated column",
     kPg,
     "ALTER TABLE users ADD COLUMN d int GENERATED ALWAYS AS (a * 2) STORED",
     {"volatile-default:error"}},
    {"pg type change",
     kPg,
     "ALTER TABLE users ALTER COLUMN age TYPE bigint",
     {"alter-column-type:error"}},
    {"pg set not null",
     kPg,
     "ALTER TABLE users ALTER COLUMN email SET NOT NULL",
     {"set-not-null:error"}},
    {"pg foreign key",
     kPg,
     "ALTER TABLE orders ADD CONSTRAINT fk FOREIGN KEY (user_id) REFERENCES "
     "users (id)",
     {"constraint-not-valid:error"}},
    {"pg check",
     kPg,
     "ALTER TABLE users ADD CONSTRAINT c CHECK (age > 0)",
     {"constraint-not-valid:error"}},
    {"pg drop table", kPg, "DROP TABLE users", {"drop-table:error"}},
    {"pg drop column",
     kPg,
     "ALTER TABLE users DROP COLUMN age",
     {"drop-column:error"}},
    {"pg rename table",
     kPg,
     "ALTER TABLE users RENAME TO members",
     {"rename-table:error"}},
    {"pg rename column",
     kPg,
     "ALTER TABLE users RENAME COLUMN email TO mail",
     {"rename-column:error"}},
    {"pg update without where",
     kPg,
     "UPDATE users SET active = true",
     {"update-without-where:error"}},
    {"pg delete without where",
     kPg,
     "DELETE FROM sessions",
     {"delete-without-where:error"}},
    {"pg truncate", kPg, "TRUNCATE sessions", {"delete-without-where:error"}},
    {"pg commit",
     kPg,
     "INSERT INTO t VALUES (1); COMMIT",
     {"transaction-control:error"}},
    {"pg begin and end",
     kPg,
     "BEGIN; INSERT INTO t VALUES (1); END",
     {"transaction-control:error", "transaction-control:error"}},
    {"pg vacuum", kPg, "VACUUM users", {"transaction-control:error"}},
    {"pg several clauses",
     kPg,
     "ALTER TABLE users ALTER COLUMN a TYPE text, ALTER COLUMN b SET NOT NULL",
     {"alter-column-type:error", "set-not-null:error"}},
    // PostgreSQL, records
    {"pg add index record",
     kPg,
     R"({"addIndex": [{"tableName": "users", "columns": [{"fieldname": "email"}]}]})",
     {"index-not-online:error"}},
    {"pg not null record",
     kPg,
     R"({"addColumn": [)" + Col(R"(, "notNull": "true")") + "]}",
     {"add-column-not-null:error"}},
    {"pg unique column record",
     kPg,
     R"({"addColumn": [)" + Col(R"(, "unique": "true")") + "]}",
     {"index-not-online:error"}},
    {"pg drop column record",
     kPg,
     R"({"dropColumn": [)" + Col("") + "]}",
     {"drop-column:error"}},
    {"pg rename record",
     kPg,
     R"({"renameTable": [{"oldTableName": "users", "newTableName": "members"}]})",
     {"rename-table:error"}},
    {"pg rename column record",
     kPg,
     R"({"renameColumn": [{"tableName": "users", "oldColumnName": "a", "newColumnName": "b"}]})",
     {"rename-column:error"}},
    {"pg change column record",
     kPg,
     R"({"changeColumn": [)" + Col(R"(, "notNull": "true")") + "]}",
     {"alter-column-type:error", "set-not-null:error"}},
    {"pg foreign key record",
     kPg,
     R"({"addForeignKey": [)" +
         Col(R"(, "references": {"table": "teams", "column": "id"})") + "]}",
     {"constraint-not-valid:error"}},
    {"pg foreign key column record",
     kPg,
     R"({"addColumn": [)" +
         Col(R"(, "references": {"table": "teams", "column": "id"})") + "]}",
     {"constraint-not-valid:error"}},
    {"pg check record",
     kPg,
     R"({"addCheck": [{"tableName": "users", "checkName": "c", "expression": "a > 0"}]})",
     {"constraint-not-valid:error"}},
    {"pg identity column record",
     kPg,
     R"({"addColumn": [)" + Col(R"(, "identity": "true")") + "]}",
     {"volatile-default:error", "index-not-online:error"}},
    {"pg drop table, empty down",
     kPg,
     R"({"dropTable": [{"tableName": "users"}]})",
     {"drop-table:error", "empty-down:warning"},
     "{}"},
    // MySQL
    {"mysql index",
     kMy,
     "CREATE INDEX i ON users (email)",
     {"index-not-online:error"}},
    {"mysql add index",
     kMy,
     "ALTER TABLE users ADD INDEX i (email)",
     {"index-not-online:error"}},
    {"mysql inplace without lock none",
     kMy,
     "ALTER TABLE users ADD UNIQUE KEY u (email), ALGORITHM=INPLACE",
     {"index-not-online:error"}},
    {"mysql not null without default",
     kMy,
     "ALTER TABLE `users` ADD COLUMN `a` INT NOT NULL",
     {"add-column-not-null:error"}},
    {"mysql modify",
     kMy,
     "ALTER TABLE users MODIFY age BIGINT",
     {"alter-column-type:error"}},
    {"mysql change renames",
     kMy,
     "ALTER TABLE users CHANGE email mail VARCHAR(100)",
     {"rename-column:error", "alter-column-type:error"}},
    {"mysql change column record",
     kMy,
     R"({"changeColumn": [)" + Col("") + "]}",
     {"alter-column-type:error"}},
    {"mysql rename column record",
     kMy,
     R"({"renameColumn": [{"tableName": "users", "oldColumnName": "a", "newColumnName": "b"}]})",
     {"rename-column:error"}},
    {"mysql rename table",
     kMy,
     "RENAME TABLE users TO members",
     {"rename-table:error"}},
    {"mysql drop tables",
     kMy,
     "DROP TABLE IF EXISTS users, shop.orders",
     {"drop-table:error", "drop-table:error"}},
    {"mysql drop column",
     kMy,
     "ALTER TABLE users DROP COLUMN age",
     {"drop-column:error"}},
    {"mysql update",
     kMy,
     "UPDATE users SET a = 1",
     {"update-without-where:error"}},
    {"mysql delete", kMy, "DELETE FROM users", {"delete-without-where:error"}},
    {"mysql transaction",
     kMy,
     "START TRANSACTION; UPDATE users SET a = 1 WHERE id = 2; COMMIT",
     {"transaction-control:warning", "transaction-control:warning"}},
    {"mysql add index record",
     kMy,
     R"({"addIndex": [{"tableName": "users", "columns": [{"fieldname": "email"}]}]})",
     {"index-not-online:error"}},
    {"mysql not null record",
     kMy,
     R"({"addColumn": [)" + Col(R"(, "notNull": "true")") + "]}",
     {"add-column-not-null:error"}},
    // SQLite
    {"sqlite not null",
     kLite,
     "ALTER TABLE users ADD COLUMN a INTEGER NOT NULL",
     {"add-column-not-null:error"}},
    {"sqlite drop table", kLite, "DROP TABLE \"users\"", {"drop-table:error"}},
    {"sqlite drop column",
     kLite,
     "ALTER TABLE users DROP COLUMN a",
     {"drop-column:error"}},
    {"sqlite rename table",
     kLite,
     "ALTER TABLE users RENAME TO members",
     {"rename-table:error"}},
    {"sqlite rename column",
     kLite,
     "ALTER TABLE [users] RENAME COLUMN a TO b",
     {"rename-column:error"}},
    {"sqlite delete",
     kLite,
     "DELETE FROM users",
     {"delete-without-where:error"}},
    {"sqlite update",
     kLite,
     "UPDATE OR IGNORE users SET a = 1",
     {"update-without-where:error"}},
    {"sqlite transaction",
     kLite,
     "BEGIN IMMEDIATE; DELETE FROM t WHERE a; COMMIT",
     {"transaction-control:error", "transaction-control:error"}},
    {"sqlite vacuum", kLite, "VACUUM", {"transaction-control:error"}},
    {"sqlite drop column record",
     kLite,
     R"({"dropColumn": [)" + Col("") + "]}",
     {"drop-column:error"}},
};

// Many cases are near twins of a dangerous one, with the single thing that makes the difference:
// NOT VALID, a default, a WHERE, or a CREATE TABLE before the index. Others put dangerous words
// where they are not statements of the migration: in string literals, comments, function bodies
// and trigger bodies, whose semicolons must not split the statement. A plain index passes on
// SQLite, where Index returns early. An UPDATE with LIMIT passes on MySQL because it is bounded,
// and savepoints pass because they do not end the transaction around them.
const Case kSafe[] = {
    // An index record built online, on both servers.
    {"pg online index record",
     kPg,
     R"({"addIndex": [{"tableName": "users", "online": true, "columns": [{"fieldname": "email"}]}]})",
     {}},
    {"mysql online index record",
     kMy,
     R"({"addIndex": [{"tableName": "users", "online": true, "columns": [{"fieldname": "email"}]}]})",
     {}},
    // PostgreSQL
    {"pg concurrently alone without transaction",
     kPg,
     "CREATE INDEX CONCURRENTLY i ON users (email)",
     {},
     R"({"sql": "DROP INDEX CONCURRENTLY i"})",
     false},
    {"pg index on a new table",
     kPg,
     "CREATE TABLE t (a int); CREATE INDEX i ON t (a)",
     {}},
    {"pg nullable column", kPg, "ALTER TABLE users ADD COLUMN a int", {}},
    {"pg not null with default",
     kPg,
     "ALTER TABLE users ADD COLUMN a int NOT NULL DEFAULT 0",
     {}},
    {"pg stable default",
     kPg,
     "ALTER TABLE users ADD COLUMN c timestamptz DEFAULT now()",
     {}},
    {"pg json default",
     kPg,
     "ALTER TABLE users ADD COLUMN d jsonb NOT NULL DEFAULT '{}'",
     {}},
    {"pg foreign key not valid",
     kPg,
     "ALTER TABLE orders ADD CONSTRAINT fk FOREIGN KEY (user_id) REFERENCES "
     "users (id) NOT VALID",
     {}},
    {"pg check not valid",
     kPg,
     "ALTER TABLE users ADD CONSTRAINT c CHECK (age > 0) NOT VALID",
     {}},
    {"pg validate", kPg, "ALTER TABLE users VALIDATE CONSTRAINT c", {}},
    {"pg unique using index",
     kPg,
     "ALTER TABLE users ADD CONSTRAINT u UNIQUE USING INDEX i",
     {}},
    {"pg update with where", kPg, "UPDATE users SET a = 1 WHERE id < 1000", {}},
    {"pg delete with where",
     kPg,
     "DELETE FROM sessions WHERE expires < now()",
     {}},
    {"pg create table", kPg, "CREATE TABLE t (id int PRIMARY KEY)", {}},
    {"pg view", kPg, "CREATE VIEW v AS SELECT id FROM users", {}},
    {"pg insert", kPg, "INSERT INTO settings VALUES (1, 'a; COMMIT')", {}},
    {"pg set default",
     kPg,
     "ALTER TABLE users ALTER COLUMN a SET DEFAULT 0",
     {}},
    {"pg drop not null",
     kPg,
     "ALTER TABLE users ALTER COLUMN a DROP NOT NULL",
     {}},
    {"pg function body",
     kPg,
     "CREATE FUNCTION f() RETURNS void AS $$ UPDATE t SET a = 1; $$ "
     "LANGUAGE sql",
     {}},
    {"pg comment", kPg, "COMMENT ON TABLE users IS 'DROP TABLE users'", {}},
    {"pg lock timeout and column",
     kPg,
     "SET lock_timeout = '5s'; ALTER TABLE users ADD COLUMN a int",
     {}},
    {"pg analyze", kPg, "ANALYZE users", {}},
    {"pg savepoint", kPg, "SAVEPOINT s; RELEASE SAVEPOINT s", {}},
    {"pg create table record",
     kPg,
     R"({"createTable": [{"tableName": "t", "columns": [{"fieldname": "id", "datatype": "int", "primaryKey": "true"}]}]})",
     {}},
    {"pg nullable column record",
     kPg,
     R"({"addColumn": [)" + Col("") + "]}",
     {}},
    {"pg not null with default record",
     kPg,
     R"({"addColumn": [)" + Col(R"(, "notNull": "true", "default": "0")") +
         "]}",
     {}},
    {"pg drop index record",
     kPg,
     R"({"dropIndex": [{"tableName": "users", "columns": [{"fieldname": "email"}]}]})",
     {}},
    // MySQL
    {"mysql online index",
     kMy,
     "CREATE INDEX i ON users (email) ALGORITHM=INPLACE LOCK=NONE",
     {}},
    {"mysql online add index",
     kMy,
     "ALTER TABLE users ADD INDEX i (email), ALGORITHM = INPLACE, LOCK = NONE",
     {}},
    {"mysql nullable column", kMy, "ALTER TABLE users ADD COLUMN a INT", {}},
    {"mysql not null with default",
     kMy,
     "ALTER TABLE users ADD a INT NOT NULL DEFAULT 0",
     {}},
    {"mysql index on a new table",
     kMy,
     "CREATE TABLE t (id INT PRIMARY KEY); CREATE INDEX i ON t (id)",
     {}},
    {"mysql update with where", kMy, "UPDATE users SET a = 1 WHERE id = 5", {}},
    {"mysql delete with where", kMy, "DELETE FROM users WHERE id = 5", {}},
    {"mysql update with limit", kMy, "UPDATE users SET a = 1 LIMIT 100", {}},
    {"mysql trigger body",
     kMy,
     "CREATE TRIGGER tr AFTER INSERT ON users FOR EACH ROW BEGIN UPDATE "
     "counts SET n = n + 1; DELETE FROM log; END",
     {}},
    {"mysql quoted text",
     kMy,
     "INSERT INTO log VALUES ('DROP TABLE users; COMMIT', \"x;\")",
     {}},
    {"mysql comments",
     kMy,
     "-- DROP TABLE users;\n# COMMIT;\n/* DELETE FROM users; */ SELECT 1",
     {}},
    {"mysql create table record",
     kMy,
     R"({"createTable": [{"tableName": "t", "columns": [{"fieldname": "id", "datatype": "int"}]}]})",
     {}},
    {"mysql nullable column record",
     kMy,
     R"({"addColumn": [)" + Col("") + "]}",
     {}},
    {"mysql drop index", kMy, "ALTER TABLE users DROP INDEX i", {}},
    // SQLite
    {"sqlite create table", kLite, "CREATE TABLE t (a INTEGER)", {}},
    {"sqlite index", kLite, "CREATE INDEX i ON users (a)", {}},
    {"sqlite nullable column",
     kLite,
     "ALTER TABLE users ADD COLUMN a INTEGER",
     {}},
    {"sqlite not null with default",
     kLite,
     "ALTER TABLE users ADD COLUMN a INTEGER NOT NULL DEFAULT 0",
     {}},
    {"sqlite trigger body",
     kLite,
     "CREATE TRIGGER tr AFTER INSERT ON users BEGIN UPDATE counts SET n = "
     "n + 1; DELETE FROM log; END",
     {}},
    {"sqlite delete with where", kLite, "DELETE FROM users WHERE id = 1", {}},
    {"sqlite add index record",
     kLite,
     R"({"addIndex": [{"tableName": "users", "columns": [{"fieldname": "a"}]}]})",
     {}},
    {"sqlite create table record",
     kLite,
     R"({"createTable": [{"tableName": "t", "columns": [{"fieldname": "id", "datatype": "int"}]}]})",
     {}},
    {"sqlite savepoint", kLite, "SAVEPOINT a; RELEASE a", {}},
};

TEST(RulesTest, FlagsEveryDangerousMigration) {
  // A floor on the number of cases: the loop would pass without checking a thing if the table were
  // emptied.
  EXPECT_GE(std::size(kDangerous), 40u);
  for (const Case& c : kDangerous) {
    // Puts the case's name in the failure output; without it all failures would point at the same
    // line.
    SCOPED_TRACE(c.name);
    // Compares whole lists, so a finding too many or in the wrong order fails just as a missing
    // one does.
    EXPECT_EQ(Lint(c), c.expected);
  }
}

TEST(RulesTest, PassesEverySafeMigration) {
  EXPECT_GE(std::size(kSafe), 40u);
  for (const Case& c : kSafe) {
    SCOPED_TRACE(c.name);
    // `expected` is empty in each of these cases, so a failure prints the rules that were raised
    // wrongly.
    EXPECT_EQ(Lint(c), c.expected);
  }
}

// Connected, the table's rows decide: over -lintRows an error, at most a
// warning, a table the database does not hold (a later file makes it) no
// finding; PostgreSQL before 11 rewrites for any default.
TEST(RulesTest, ConnectedFactsDecideSeverity) {
  // Built by hand and given straight to Evaluate, so that the test can choose the facts without a
  // server. The defaults describe an up section in a transaction whose down section is not empty,
  // which keeps empty-down out of the results.
  SectionToLint s;
  s.path = "./2.json.qlfen";
  s.version = "2";
  s.changes.statements = 1;
  // The empty string is the schema: the table is named without one. The same pair must be the key
  // in facts.tables, or SizeOf finds no entry and calls the size unknown.
  Change index{Change::Kind::kCreateIndex, {"", "users"}};
  Change column{Change::Kind::kAddColumn, {"", "users"}, "a"};
  // A default with `rewrite` left empty is a plain one. It gives no finding on version 15 and one
  // on version 10, so this change stays silent until the version is switched below.
  column.has_default = true;
  s.changes.changes = {index, column};
  LintFacts facts;
  // Without this SizeOf returns before it looks at the tables, and all the rows below would come
  // out as errors.
  facts.connected = true;
  // Reads as major 15 and minor 4; the rest of the text is kept but not parsed. Any major from 11
  // up would serve here.
  facts.version = ParseServerVersion("15.4 (Debian)");
  facts.row_limit = 1000;
  struct Row {
    const char* name;
    // The values are exists, rows, estimated and more, in that order. {true, 5000, true} is an
    // estimate of 5000 rows, {true, 1000, false, true} a count that stopped after 1000, and
    // {false} a table the database does not hold. The two rows with 1000 sit right on the limit:
    // the estimate is not over it and gives a warning, while the stopped count is known to be
    // exceeded and gives an error.
    TableSize size;
    std::vector<std::string> expected;
  } rows[] = {
      {"large", {true, 5000, true}, {"index-not-online:error"}},
      {"more than counted",
       {true, 1000, false, true},
       {"index-not-online:error"}},
      {"small", {true, 1000, true}, {"index-not-online:warning"}},
      {"empty", {true, 0}, {"index-not-online:warning"}},
      {"not there", {false}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Replaces the entry of the round before, so each round sees one size for the table.
    facts.tables[{"", "users"}] = r.size;
    std::vector<std::string> found;
    for (const Finding& f : Evaluate(s, facts)) {
      found.push_back(f.rule + ":" + std::string(SeverityWord(f.severity)));
    }
    // Only the index can show up here, since the column's default is harmless on version 15.
    EXPECT_EQ(found, r.expected);
  }
  // Needed because the last round left the table marked as not there, which would give no findings
  // at all.
  facts.tables[{"", "users"}] = {true, 5000, true};
  // The index is the first change, so its finding is at the front. Comparing the full text pins
  // how AddSized joins the three parts: the size note must fall between the danger and the advice,
  // with the spaces and the colon in the right places.
  EXPECT_EQ(Evaluate(s, facts).front().message,
            "CREATE INDEX blocks writes to table \"users\" until the index is "
            "built (about 5000 rows, over -lintRows 1000): build it online "
            "(quillfen -online add add_index), or use CREATE INDEX "
            "CONCURRENTLY (free SQL) in a migration that says \"transaction\": "
            "false");
  // Major 10 is below 11, so the plain default now rewrites the table. The sizes stay as they
  // were, so the version alone brings the second finding.
  facts.version = ParseServerVersion("10.23");
  const std::vector<Finding> old = Evaluate(s, facts);
  // ASSERT stops the test here if the count is wrong, before old[1] is read.
  ASSERT_EQ(old.size(), 2u);
  // Findings follow the order of the changes: the index at 0, the column at 1.
  EXPECT_EQ(old[1].rule, "volatile-default");
  // The message must quote the server's own text, "10.23", and not just the major number that
  // decided the finding.
  EXPECT_NE(old[1].message.find("a default on PostgreSQL 10.23"),
            std::string::npos);
  // Both changes are of a sized kind and on the same table, yet the table is named once.
  EXPECT_EQ(TablesToMeasure(s, kPg), (std::vector<TableRef>{{"", "users"}}));
}

// An ignore with a reason silences its rule in its file (the finding is
// kept, marked); one without a reason, for no rule or for lint-ignore
// itself is an error of its own, and silences nothing.
TEST(RulesTest, IgnoresNeedAReasonAndARule) {
  Migration m;
  // Two dangerous statements and an empty down section, with four ignores of which only the first
  // is valid. The second has a blank reason, the third names no rule, and the fourth names the
  // rule that reports bad ignores.
  ASSERT_TRUE(DecodeJson(R"({"id": "3",
      "up": {"sql": "DROP TABLE old; UPDATE users SET a = 1"}, "down": {},
      "lint": {"ignore": [
        {"rule": "drop-table", "reason": "unused since release 4.2"},
        {"rule": "update-without-where", "reason": "  "},
        {"rule": "drop-tabel", "reason": "typo"},
        {"rule": "lint-ignore", "reason": "no"}]}})",
                         &m)
                  .ok());
  const Catalogue catalogue;
  const std::unique_ptr<SqlWriter> writer =
      NewSqlWriter(kPg, catalogue, SqlNames{"\"", "idx", "", "h"});
  // Default options and no database, so the UPDATE is on a table of unknown size and counts as an
  // error.
  Result<LintReport> report =
      LintTargets({{"./3.json.qlfen", m}}, LintOptions{}, *writer, nullptr);
  // Ends the test on failure, because the lines below read the report's contents.
  ASSERT_TRUE(report.ok());
  std::vector<std::string> found;
  for (const Finding& f : report->findings) {
    // Marks the ignored ones in the text, so that one comparison checks both which findings exist
    // and which of them are silenced.
    found.push_back(f.rule + (f.ignored_because.empty() ? "" : " (ignored)"));
  }
  // First come the findings of the two statements, then empty-down for the section, then one
  // lint-ignore for each bad entry. The ignored drop-table is still listed, and empty-down is
  // still raised because of that DROP TABLE: an ignore silences its own rule and not what else
  // follows from the statement.
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "drop-table (ignored)", "update-without-where", "empty-down",
                "lint-ignore", "lint-ignore", "lint-ignore"}));
  // The four are update-without-where and the three lint-ignore findings. empty-down is a warning,
  // and the ignored drop-table is left out of the count although its severity is an error.
  EXPECT_EQ(report->Count(Severity::kError), 4u);
  EXPECT_EQ(report->Ignored(), 1u);
  // DROP TABLE is the first statement, so its finding is at index 0, and it carries the reason
  // just as the document gives it.
  EXPECT_EQ(report->findings[0].ignored_because, "unused since release 4.2");
}

}  // namespace
}  // namespace quillfen::lint
