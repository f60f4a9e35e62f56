// The sub-actions that change existing tables, the new column modifiers,
// the index flags, SCHEMA.TABLE operands and SQL documents.
#include <gtest/gtest.h>

// Sections and records are written naming only the members they fill.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "generator/generator_test_support.h"

namespace quillfen {
namespace {

// Each test gets a fixture object of its own from googletest, so config_ and options_ set in one
// test never reach the next, but they do hold for every later call within the same test.
class GeneratorChangesTest : public testing::GeneratorFixture {};

// Takes the column by value and hands the changed copy back, so a test can write a column with its
// foreign key as one expression and leave the other members as they were.
Column Refs(Column c, References r) {
  c.Refs = std::move(r);
  return c;
}

// Each pair is checked in both sections because the down section must undo the up section from the
// call line alone. The drop forms of foreign keys and checks run the add builder with Up and Down
// swapped, so one builder decides both records.
TEST_F(GeneratorChangesTest, EachSubActionAndItsReversal) {
  Migration m = Document({"add", "rc", "users", "mail", "email"});
  EXPECT_EQ(m.Up.RenameColumn,
            (std::vector<RenameColumn>{{"users", "mail", "email"}}));
  EXPECT_EQ(m.Down.RenameColumn,
            (std::vector<RenameColumn>{{"users", "email", "mail"}}));

  // The words before FROM describe the up section and those after it the down section. Only
  // modifiers typed on a side reach that side: the third member (notnull) and the sixth (default)
  // are filled in Up, and stay empty in Down.
  m = Document({"add", "cc", "t", "n:varchar(200):notnull:default=x", "FROM",
                "n:varchar(100)"});
  EXPECT_EQ(m.Up.ChangeColumn,
            (std::vector<ChangeColumn>{
                {"t", {{"n", "varchar(200)", "true", "", "", "x"}}}}));
  EXPECT_EQ(m.Down.ChangeColumn,
            (std::vector<ChangeColumn>{{"t", {{"n", "varchar(100)"}}}}));

  // The column has no type, since the call line gives only its name. In the reference,
  // app.users(id) is split into table, column and, as the last member, schema; the fourth member,
  // the update action, is empty because no onupdate= was typed.
  const Column fk =
      Refs({"user_id", ""}, {"users", "id", "cascade", "", "app"});
  m = Document(
      {"add", "afk", "orders", "user_id", "app.users(id)", "ondelete=cascade"});
  EXPECT_EQ(m.Up.AddForeignKey, (std::vector<AddForeignKey>{{"orders", {fk}}}));
  EXPECT_EQ(m.Down.DropForeignKey,
            (std::vector<DropForeignKey>{{"orders", {fk}}}));
  // The reference has to be typed for a drop too: without it the down section could not add the
  // key back. The record is the same fk as above, now in the opposite sections.
  m = Document(
      {"add", "dfk", "orders", "user_id", "app.users(id)", "ondelete=cascade"});
  EXPECT_EQ(m.Up.DropForeignKey,
            (std::vector<DropForeignKey>{{"orders", {fk}}}));
  EXPECT_EQ(m.Down.AddForeignKey,
            (std::vector<AddForeignKey>{{"orders", {fk}}}));

  // The shell may hand over the expression as several words. They are joined with single spaces,
  // so total, >= and 0 become "total >= 0", and both records keep the text so that the drop can be
  // undone.
  m = Document({"add", "drop_check", "orders", "positive", "total", ">=", "0"});
  EXPECT_EQ(m.Up.DropCheck,
            (std::vector<DropCheck>{{"orders", "positive", "total >= 0"}}));
  EXPECT_EQ(m.Down.AddCheck,
            (std::vector<AddCheck>{{"orders", "positive", "total >= 0"}}));

  // The last two literals are one argument: references=users(id) may be followed by further
  // modifiers, each after a colon. The schema before the dot must leave the table name, so that
  // TableName is the bare "invoices".
  m = Document({"add", "ct", "billing.invoices", "id:int:identity",
                "user_id:int:references=users(id):"
                "onupdate=noaction:default=1"});
  ASSERT_EQ(m.Up.CreateTable.size(), 1u);
  EXPECT_EQ(m.Up.CreateTable[0].Schema, "billing");
  EXPECT_EQ(m.Up.CreateTable[0].TableName, "invoices");
  EXPECT_EQ(m.Up.CreateTable[0].Columns[0].Identity, "true");
  EXPECT_EQ(m.Up.CreateTable[0].Columns[1].Refs,
            (References{"users", "id", "", "noaction"}));
  EXPECT_EQ(m.Up.CreateTable[0].Columns[1].Default, "1");
  EXPECT_EQ(m.Down.DropTable,
            (std::vector<DropTable>{{"invoices", "billing"}}));

  // A dropped column's foreign key travels with it, for both directions.
  m = Document({"add", "dc", "orders", "user_id:int:references=users(id)"});
  EXPECT_EQ(m.Up.DropColumn[0].Columns[0].Refs, (References{"users", "id"}));
  EXPECT_EQ(m.Down.AddColumn[0].Columns[0].Refs, (References{"users", "id"}));
}

TEST_F(GeneratorChangesTest, IndexFlags) {
  // The first two members are the unique flag and the index name. They stay set to the end of the
  // test, which is what makes the last call fail.
  options_ = {true, "ux_tenant_email"};
  Migration m = Document({"add", "ai", "users", "tenant_id", "email"});
  const std::vector<Column> columns = {{"tenant_id", ""}, {"email", ""}};
  EXPECT_EQ(
      m.Up.AddIndex,
      (std::vector<AddIndex>{{"users", "unique", columns, "ux_tenant_email"}}));
  EXPECT_EQ(m.Down.DropIndex,
            (std::vector<DropIndex>{
                {"users", "unique", columns, "ux_tenant_email"}}));
  // The call line itself is valid; it is refused because a flag for indexes is set and
  // create_table is not an index sub-action. That check comes before the operands are read.
  EXPECT_EQ(Generate({"add", "ct", "t", "a:int"}).status().kind(),
            ErrorKind::kUsage);
}

// Table names are judged in ReadOperands before a builder runs; what follows them is judged by the
// builder or by the constraint name check after it. In the case with 60 letters t, the derived
// name fk_TABLE_COLUMN would take 3 + 60 + 1 + 7 = 71 bytes.
TEST_F(GeneratorChangesTest, WrongCallLinesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    ErrorKind kind;
    // A fragment to be found anywhere in the message, so the wording around it may change without
    // breaking the case.
    const char* message;
  } cases[] = {
      {{"add", "ct", "users"}, ErrorKind::kUsage, "Missing columns"},
      {{"add", "ct", "a.b.c", "id:int"},
       ErrorKind::kUsage,
       "has more than one dot"},
      {{"add", "ct", ".b", "id:int"}, ErrorKind::kUsage, "has an empty part"},
      {{"add", "rt", "s.a", "t.b"},
       ErrorKind::kUsage,
       "A rename keeps the table in its schema"},
      {{"add", "ai", "users", "email:unique"},
       ErrorKind::kBadColumn,
       "\"unique\" is a kind of index, not a column type"},
      {{"add", "rc", "users", "a"},
       ErrorKind::kUsage,
       "add rename_column needs"},
      {{"add", "rc", "users", "a", "b c"},
       ErrorKind::kBadColumn,
       "is not a name of 1 to 63 letters"},
      {{"add", "cc", "t", "n:int", "n:text"}, ErrorKind::kUsage, "FROM"},
      {{"add", "cc", "t", "n:int", "FROM", "m:int"},
       ErrorKind::kBadColumn,
       "change_column changes one column"},
      {{"add", "cc", "t", "n:int:unique", "FROM", "n:text"},
       ErrorKind::kBadColumn,
       "\"unique\" is not among them"},
      {{"add", "afk", "t", "c"}, ErrorKind::kUsage, "add afk needs"},
      {{"add", "afk", "t", "c", "users"},
       ErrorKind::kBadColumn,
       "references= needs TABLE(COLUMN)"},
      {{"add", "afk", "t", "c", "u(id)", "cascade"},
       ErrorKind::kUsage,
       "takes ondelete=ACTION"},
      {{"add", "afk", "t", "c", "u(id)", "ondelete=drop"},
       ErrorKind::kBadColumn,
       "ondelete= takes cascade, restrict"},
      {{"add", "ac", "t", "c:int:ondelete=cascade"},
       ErrorKind::kBadColumn,
       "ondelete= needs references="},
      {{"add", "ac", "t", "c:int:references=u(id):references=v(id)"},
       ErrorKind::kBadColumn,
       "given twice"},
      {{"add", "ac", "t", "c:text:identity"},
       ErrorKind::kBadColumn,
       "identity needs an integer type"},
      {{"add", "ac", "t", "c:int:identity:default=1"},
       ErrorKind::kBadColumn,
       "takes no default="},
      {{"add", "ct", "t", "id:int:identity", "b:int:pk"},
       ErrorKind::kBadColumn,
       "is its table's primary key alone"},
      {{"add", "afk", std::string(60, 't'), "user_id", "u(id)"},
       ErrorKind::kBadColumn,
       "the foreign key name \"fk_tttt"},
      {{"add", "ach", "t", "c"}, ErrorKind::kUsage, "add ach needs"},
      {{"add", "ach", "t", "c", "a > 0); DROP TABLE t; --"},
       ErrorKind::kBadColumn,
       "it must be one expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    Result<GeneratedMigration> r = Generate(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), c.kind);
    EXPECT_NE(r.status().message().find(c.message), std::string::npos)
        << r.status().message();
  }
}

// An SQL document holds what a run on the configured database sends.
TEST_F(GeneratorChangesTest, SqlDocumentsHoldTheDatabasesStatements) {
  config_.MigrationOutputFormat = "sql";
  config_.DbType = "postgres";
  config_.IndexPrefix = "idx";
  // The index name puts email before tenant_id, while the column list keeps the order of the call
  // line, which decides how the index can be used.
  Result<GeneratedMigration> r =
      Generate({"add", "ai", "users", "tenant_id", "email"});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->filename, dir_.File("20150217103000.sql.qlfen"));
  // Comparing the whole section also shows that no structured AddIndex record is left beside the
  // statement.
  EXPECT_EQ(r->migration.Up,
            UpDown{.Sql = "CREATE  INDEX idx_email_tenant_id ON \"users\"( "
                          "\"tenant_id\" ,\"email\"  );"});
  EXPECT_EQ(r->migration.Down,
            UpDown{.Sql = "DROP INDEX idx_email_tenant_id;"});
  // A rename stays structured under StoreDirectSQL, but an SQL document has no place for records,
  // so here it becomes a statement as well.
  EXPECT_EQ(Document({"add", "rt", "a", "b"}).Up,
            UpDown{.Sql = "ALTER TABLE \"a\" RENAME TO \"b\";"});
  EXPECT_EQ(Document({"add", "sql"}, "SELECT 1;\n").Up,
            UpDown{.Sql = "SELECT 1;"});

  // The output format is still sql, so the foreign key would have to be stored as a statement.
  // SQLite can only get one by rebuilding the table, hence the refusal.
  config_.DbType = "sqlite3";
  r = Generate({"add", "afk", "t", "c", "u(id)"});
  EXPECT_EQ(r.status().kind(), ErrorKind::kUsage);
  EXPECT_NE(r.status().message().find("SQLite makes this change by rebuilding"),
            std::string::npos);
}

}  // namespace
}  // namespace quillfen
