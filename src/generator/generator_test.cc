/*
 * Runs the add generator on whole call lines and compares the migration, file name or error it
 * returns with what is expected. A test first sets config_, the files in dir_ or the clock, then
 * calls Document when it wants the migration, or Generate when it needs the status or the file
 * name. Settings, files and console text carry over from call to call within a test, so loops set
 * or clear what they depend on. The expected versions rest on the fixture's fixed time, 2015-02-17
 * 10:30:00, and on which file names already exist.
 */
#include "generator/generator.h"

#include <gtest/gtest.h>

#include "generator/generator_test_support.h"

namespace quillfen {
namespace {

using testing::GeneratorFixture;
using testing::kStamp;

// The time is the fixture's fixed time in the console's form; a test that moves the clock cannot
// compare with this line.
const std::string kInfoLine =
    "2015/02/17 10:30:00 " +
    Framed(Label::kInfo, "Down Migration might not work due to less data") +
    "\n";

class GeneratorTest : public GeneratorFixture {};

TEST_F(GeneratorTest, AliasesBuildWhatTheirLongWordsBuild) {
  // One set of operands serves every table operation below. For rename_table the second one is
  // read as the new table name, not as a column, and the index operations accept a column with a
  // type.
  const std::vector<std::string> operands = {"users", "email:varchar(9)",
                                             "age:int"};
  // A sub-action added to this list must accept the shared operands above.
  const std::pair<const char*, const char*> words[] = {
      {"create_table", "ct"}, {"drop_table", "dt"}, {"add_column", "ac"},
      {"drop_column", "dc"},  {"add_index", "ai"},  {"drop_index", "di"},
      {"rename_table", "rt"}, {"sql", "s"}};
  for (const auto& [word, alias] : words) {
    SCOPED_TRACE(word);
    std::vector<std::string> longArgs = {"add", word};
    std::vector<std::string> shortArgs = {"add", alias};
    if (std::string(word) != "sql") {  // sql's operands name files
      longArgs.insert(longArgs.end(), operands.begin(), operands.end());
      shortArgs.insert(shortArgs.end(), operands.begin(), operands.end());
    }
    // Only sql reads the text; the other builders ignore the stream.
    Migration expected = Document(longArgs, "SELECT 1;");
    // The word is kept as typed, not turned into its long form, and the next call overwrites it,
    // so it has to be checked between the two calls.
    EXPECT_EQ(lastSubAction_, word);
    Migration got = Document(shortArgs, "SELECT 1;");
    EXPECT_EQ(lastSubAction_, alias);
    EXPECT_EQ(got, expected);
    // Without this, two equally empty up sections would count as agreement.
    EXPECT_NE(got.Up, UpDown{});
  }
}

// The cases fix how AutoAddColumns is merged: white space of any kind separates the pieces,
// defaults come before the typed columns, and a default gives way to a typed column of the same
// name. Names are compared exactly, so ID and id both stay, and a name repeated among the defaults
// is kept twice.
TEST_F(GeneratorTest, DefaultColumnsOfCreatedTables) {
  struct Case {
    const char* autoAdd;
    std::vector<std::string> args;
    // The expected columns in order; an empty list means that create_table must be refused.
    std::vector<Column> columns;
  } cases[] = {
      {"id:int created:datetime",
       {"name:varchar(50)"},
       {{"id", "int"}, {"created", "datetime"}, {"name", "varchar(50)"}}},
      {"id:int created:datetime",
       {"id:bigint"},
       {{"created", "datetime"}, {"id", "bigint"}}},
      {"ID:int", {"id:int"}, {{"ID", "int"}, {"id", "int"}}},
      {"id:int, created:datetime", {}, {{"created", "datetime"}}},
      {"created:varchar(20)",
       {"note:varchar(20)"},
       {{"created", "varchar"}, {"note", "varchar(20)"}}},
      {"xy:foo", {}, {{"xy", "foo"}}},
      {" \tid:int\n\n a:int id:int  ",
       {},
       {{"id", "int"}, {"a", "int"}, {"id", "int"}}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoAdd);
    config_.AutoAddColumns = c.autoAdd;
    std::vector<std::string> create = {"add", "ct", "users"};
    create.insert(create.end(), c.args.begin(), c.args.end());
    if (c.columns.empty()) {  // a table needs a column
      EXPECT_EQ(Generate(create).status().kind(), ErrorKind::kUsage);
      continue;
    }
    Migration m = Document(create);
    ASSERT_EQ(m.Up.CreateTable.size(), 1u);
    EXPECT_EQ(m.Up.CreateTable[0].Columns, c.columns);

    std::vector<std::string> drop = {"add", "dt", "users"};
    drop.insert(drop.end(), c.args.begin(), c.args.end());
    // ReadOperands asks drop_table for typed columns before the defaults are looked at. So with
    // "xy:foo" and no arguments create_table succeeds, while drop_table fails.
    if (c.args.empty()) {  // the default columns alone are not enough
      EXPECT_EQ(Generate(drop).status().kind(), ErrorKind::kUsage);
      continue;
    }
    // The down section goes through the same fnCreateTable as the up section of create_table, so
    // the defaults must be merged in the same way.
    m = Document(drop);
    ASSERT_EQ(m.Down.CreateTable.size(), 1u);
    EXPECT_EQ(m.Down.CreateTable[0].Columns, c.columns);
  }
  config_.AutoAddColumns = "xy:foo";
  Result<GeneratedMigration> r = Generate({"add", "ct", "users", "xy:foo"});
  EXPECT_FALSE(r.ok());  // the same text as an argument is rejected
}

// A column without a type is an error where a column is to be created, as in add_column, or in the
// down section of drop_table. For drop_column a bare "age" passes, so there the message is about
// "nick:foo". Commas and spaces alone leave an empty argument, quoted as "".
TEST_F(GeneratorTest, RejectedColumnsFailTheGeneration) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"add", "ct", "users", "id:int", "xy:foo"},
       "May be wrong datatype provided : \"xy:foo\"."},
      {{"add", "dt", "users", "age"},
       "Either fieldname or datatype provided is wrong : \"age\"."},
      {{"add", "ac", "users", "age"},
       "Either fieldname or datatype provided is wrong : \"age\"."},
      {{"add", "add_column", "users", ", ,"},
       "Either fieldname or datatype provided is wrong : \"\"."},
      {{"add", "dc", "users", "age", "nick:foo"},
       "May be wrong datatype provided : \"nick:foo\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    console_.Clear();
    Result<GeneratedMigration> r = Generate(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
    EXPECT_EQ(r.status().message(), c.message);
    // The bare "age" in the drop_column case would bring a warning about the down section. It must
    // not be printed when the call fails on a later column.
    EXPECT_EQ(console_.err(), "");
  }
}

TEST_F(GeneratorTest, SqlSectionsFromFiles) {
  dir_.Write("up.sql", "CREATE TABLE t (a INT);\n");
  dir_.Write("down.sql", "DROP TABLE t;\n");
  Migration m =
      Document({"add", "sql", dir_.File("up.sql"), dir_.File("down.sql")});
  EXPECT_EQ(m.Up.Sql, "CREATE TABLE t (a INT);");
  EXPECT_EQ(m.Down.Sql, "DROP TABLE t;");
  // The builder hands the console to fnSql, which reads typed input, but not to fnSqlFromFiles.
  EXPECT_EQ(console_.out(), "");  // no prompts

  // A single operand fills the up section only; the down file name is then passed as "" and the
  // down section stays empty.
  m = Document({"add", "s", "-"}, "SELECT 1;\n");
  EXPECT_EQ(m.Up.Sql, "SELECT 1;");
  EXPECT_EQ(m.Down.Sql, "");

  // The up file can be read, yet the missing down file fails the whole call, and the message has
  // to name the file at fault.
  Result<GeneratedMigration> r =
      Generate({"add", "s", dir_.File("up.sql"), dir_.File("nope.sql")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().kind(), ErrorKind::kFile);
  EXPECT_NE(r.status().message().find(dir_.File("nope.sql")),
            std::string::npos);
}

TEST_F(GeneratorTest, DefaultColumnsTakeModifiers) {
  // In the expected columns the third member is notnull, the fifth pk and the sixth the default.
  config_.AutoAddColumns =
      "id:bigint:pk created:timestamp:notnull:default=current_timestamp";
  Migration m = Document({"add", "ct", "users", "name:text"});
  ASSERT_EQ(m.Up.CreateTable.size(), 1u);
  EXPECT_EQ(m.Up.CreateTable[0].Columns,
            (std::vector<Column>{
                {"id", "bigint", "", "", "true", ""},
                {"created", "timestamp", "true", "", "", "current_timestamp"},
                {"name", "text"}}));

  // An unknown, a repeated and an empty modifier. Unlike an unknown type, which a default may
  // have, these are errors. The valid a:int in front makes sure that the message quotes the faulty
  // piece, and its prefix tells the user to look in the configuration, not at the call line.
  for (const char* piece : {"id:int:serial", "id:int:pk:pk", "id:int:"}) {
    SCOPED_TRACE(piece);
    config_.AutoAddColumns = std::string("a:int ") + piece;
    Result<GeneratedMigration> r = Generate({"add", "ct", "users", "n:int"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
    EXPECT_TRUE(r.status().message().starts_with("AutoAddColumns: "))
        << r.status().message();
    EXPECT_NE(r.status().message().find(piece), std::string::npos);
  }
}

TEST_F(GeneratorTest, PrecisionsAndScalesPerConfiguredDatabase) {
  config_.DbType = "postgres";
  Migration m = Document({"add", "ac", "users", "amount:numeric(12,4)"});
  EXPECT_EQ(m.Up.AddColumn[0].Columns,
            (std::vector<Column>{{"amount", "numeric(12,4)"}}));
  // The record that drops the column again carries the type without its precision and scale.
  EXPECT_EQ(m.Down.DropColumn[0].Columns,
            (std::vector<Column>{{"amount", "numeric"}}));
  Result<GeneratedMigration> r = Generate({"add", "ct", "t", "x:real(10,2)"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
  EXPECT_EQ(r.status().message(),
            "Type \"real\" takes no scale on PostgreSQL : \"x:real(10,2)\".");
  // The same argument is accepted once the database changes, so the check follows DbType and not a
  // rule common to all databases.
  config_.DbType = "mysql";
  EXPECT_TRUE(Generate({"add", "ct", "t", "x:real(10,2)"}).ok());
}

// The index name a run would derive may have 63 bytes at most; with the
// default prefix "idx" that leaves 59 for the columns and their "_"s.
TEST_F(GeneratorTest, IndexNamesLongerThanTheLimitAreRefused) {
  config_.IndexPrefix = "idx";
  const std::string fits(59, 'c');
  const std::string too_long(60, 'c');
  // Both words go through fnAddIndex with the sections swapped, so a name too long to create is
  // refused for a drop as well.
  for (const char* word : {"ai", "di"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(Generate({"add", word, "t", fits}).ok());
    // Two columns cost one more "_": 29 + 1 + 29 = 59 just fits, while 30 + 1 + 29 = 60 further
    // down does not.
    EXPECT_TRUE(
        Generate({"add", word, "t", std::string(29, 'a'), std::string(29, 'b')})
            .ok());
    Result<GeneratedMigration> r = Generate({"add", word, "t", too_long});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
    EXPECT_TRUE(r.status().message().starts_with(
        "The index name \"idx_" + too_long +
        "\" would be 64 bytes long; index names may have at most 63"))
        << r.status().message();
    r = Generate(
        {"add", word, "t", std::string(30, 'a'), std::string(29, 'b')});
    EXPECT_FALSE(r.ok());
  }
  config_.IndexSuffix = "key";
  // The suffix takes four more bytes with its "_": 4 + 56 + 4 = 64 is one too many, 4 + 55 + 4 =
  // 63 fits.
  EXPECT_FALSE(Generate({"add", "ai", "t", std::string(56, 'c')}).ok());
  EXPECT_TRUE(Generate({"add", "ai", "t", std::string(55, 'c')}).ok());
  // Stored SQL names its index bare, without prefix and suffix.
  config_.StoreDirectSQL = "true";
  EXPECT_TRUE(Generate({"add", "ai", "t", std::string(63, 'c')}).ok());
  EXPECT_FALSE(Generate({"add", "ai", "t", std::string(64, 'c')}).ok());
}

TEST_F(GeneratorTest, IndexColumnsTakeNoModifiers) {
  // The type alone would pass; it is the modifier after it that is refused, and the message quotes
  // the argument in full.
  Result<GeneratedMigration> r =
      Generate({"add", "ai", "users", "email:varchar(100):unique"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
  EXPECT_EQ(r.status().message(),
            "Column modifiers do not apply to an index : "
            "\"email:varchar(100):unique\".");
}

TEST_F(GeneratorTest, ColumnDropWarnsOnceWhenItsReversalLacksTypes) {
  // Two of the three columns, age and x, have no type, but the warning is expected once for the
  // call, not once for each column.
  Migration m =
      Document({"add", "dc", "users", "age", "nick:varchar(30)", "x"});
  EXPECT_EQ(console_.err(), kInfoLine);
  EXPECT_EQ(console_.out(), "");
  ASSERT_EQ(m.Down.AddColumn.size(), 1u);
  // Columns without a type stay in the reversal, so the reader of the migration sees what has to
  // be completed.
  EXPECT_EQ(m.Down.AddColumn[0].Columns.size(), 3u);

  console_.Clear();
  Document({"add", "dc", "users", "age:int"});
  EXPECT_EQ(console_.err(), "");
}

// Sub-action words are compared exactly, so CT is unknown although ct is an alias. Messages about
// operands use the long word even when the alias was typed.
TEST_F(GeneratorTest, UsageErrors) {
  const std::string kWrong = "No or wrong Actions provided.\n";
  struct Case {
    std::vector<std::string> args;
    ErrorKind kind;
    std::string message;  // "" : any text
  } cases[] = {
      {{"add", "Create_Table", "users"}, ErrorKind::kUnknownSubAction, kWrong},
      {{"add", "create", "users"}, ErrorKind::kUnknownSubAction, kWrong},
      {{"add", "CT", "users"}, ErrorKind::kUnknownSubAction, kWrong},
      {{"add"}, ErrorKind::kUsage, ""},
      {{"add", ""}, ErrorKind::kUsage, ""},
      {{"add", "ct"},
       ErrorKind::kUsage,
       "Missing table name: add create_table needs the name of the table."},
      {{"add", "ai", ""},
       ErrorKind::kUsage,
       "Missing table name: add add_index needs the name of the table."},
      {{"add", "rt"},
       ErrorKind::kUsage,
       "Missing table name: add rename_table needs the name of the table."},
      {{"add", "rt", "a"},
       ErrorKind::kUsage,
       "Missing new table name: add rename_table needs the current and the "
       "new name of the table."},
      {{"add", "dt", "users"},
       ErrorKind::kUsage,
       "Missing columns: add drop_table needs the columns of the table "
       "(name:type...), so that the down section can create it again."},
      {{"add", "drop_table", "users"}, ErrorKind::kUsage, ""},
      {{"add", "s", "up.sql", "down.sql", "more.sql"},
       ErrorKind::kUsage,
       "Too many operands: add sql takes at most an up file and a down file "
       "(- for standard input), not \"more.sql\"."},
      {{"add", "sql", ""}, ErrorKind::kUsage, ""},
      {{"add", "sql", "up.sql", ""}, ErrorKind::kUsage, ""},
      {{"add", "sql", "-", "-"}, ErrorKind::kUsage, ""},
  };
  for (const Case& c : cases) {
    // The leading colons are needed: inside quillfen, a plain testing means quillfen::testing, not
    // googletest's namespace.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result<GeneratedMigration> r = Generate(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.status().kind(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(r.status().message(), c.message);
    }
    EXPECT_FALSE(r.status().message().empty());
  }
  // Nothing clears the console between the cases, so this covers all of them: errors are returned
  // to the caller, not printed.
  EXPECT_EQ(console_.out(), "");
  EXPECT_EQ(console_.err(), "");
}

// The parts are joined as they are. The directory needs its own closing slash, and an empty
// extension still leaves the dot before it. These directories are relative to the working
// directory, not to dir_, so a file there with an expected name would move the version on.
TEST_F(GeneratorTest, FileNames) {
  struct Case {
    const char* dir;
    const char* prefix;
    const char* format;
    const char* extension;
    std::string expected;
  } cases[] = {
      {"./", "", "json", "qlfen", "./20150217103000.json.qlfen"},
      {"./", "", "xml", "qlfen", "./20150217103000.xml.qlfen"},
      {"./", "mig_", "xml", "up", "./mig_20150217103000.xml.up"},
      {"db/migrations/", "", "json", "", "db/migrations/20150217103000.json."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    config_.MigrationDirectory = c.dir;
    config_.MigrationFilePrefix = c.prefix;
    config_.MigrationOutputFormat = c.format;
    config_.MigrationFileExtension = c.extension;
    Result<GeneratedMigration> r = Generate({"add", "rt", "a", "b"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->filename, c.expected);
    EXPECT_EQ(r->migration.ID, kStamp);
  }
}

TEST_F(GeneratorTest, TakenNamesAdvanceTheVersionBySeconds) {
  dir_.Write("20150217103000.json.qlfen", "{}");
  dir_.Write("20150217103001.json.qlfen", "{}");
  // A version taken in another form is taken too: one directory may hold
  // migrations of every form.
  dir_.Write("20150217103002.xml.qlfen", "{}");
  dir_.Write("20150217103003.sql.qlfen", "");
  dir_.Write("20150217103004.sql.other", "");  // another extension: free
  // The seconds 00 to 03 are taken by the JSON, XML and SQL files, so the search stops at 04.
  Result<GeneratedMigration> r = Generate({"add", "ct", "users", "id:int"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->migration.ID, "20150217103004");
  EXPECT_EQ(r->filename, dir_.File("20150217103004.json.qlfen"));

  // Carries over minutes, hours and days.
  console_.clock().Set(testing::kFixedTime + 13 * 3600 + 29 * 60 + 59);
  // 10:30:00 plus 13 h 29 min 59 s is 23:59:59, the last second of the day, and this file takes
  // it.
  dir_.Write("20150217235959.json.qlfen", "{}");
  r = Generate({"add", "ct", "users", "id:int"});
  ASSERT_TRUE(r.ok());
  // The search adds a second to the time value and formats it anew; counting up the digits would
  // give 20150217235960, which is no regular time of day.
  EXPECT_EQ(r->migration.ID, "20150218000000");
}

}  // namespace
}  // namespace quillfen
