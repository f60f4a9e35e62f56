/*
 * Checks the column argument parser through fieldAndDataType, using a default-constructed
 * catalogue and a console whose output is captured. The fixture's Parse flattens a result or an
 * error into one string, so whole outcomes can sit in tables and be compared at once. The first
 * two tests are such tables, covering both parsing modes and the scale rules per database. The
 * others check what a flat string cannot show: the error kind, the trimming of the caller's list
 * and the log line.
 */
#include "generator/column_spec.h"

#include <gtest/gtest.h>

#include "testing/captured_console.h"

namespace quillfen {
namespace {

// The whole expected error output, line feed included. It is compared for equality, so a second
// log line would fail the test.
const std::string kInfoLine =
    "2015/02/17 10:30:00 " +
    Framed(Label::kInfo, "Down Migration might not work due to less data") +
    "\n";

class ColumnSpecTest : public ::testing::Test {
 protected:
  // "field|type" per column, joined by ", ", or "error: <message>".
  // A column with constraints adds "|" and its members in file order:
  // "id|int|true||true|0" (notNull, unique, primaryKey, default).
  std::string Parse(std::vector<std::string>& args,
                    const std::vector<std::string>& valArray,
                    DbType db_type = DbType::kMySQL) {
    // args is passed on by reference, so a test can look at its own list afterwards and see which
    // entries were trimmed.
    Result<std::vector<Column>> r = fieldAndDataType(
        args, valArray, catalogue_, db_type, console_.console());
    if (!r.ok()) return "error: " + r.status().message();
    std::string out;
    for (const Column& c : *r) {
      // Each column adds at least "|", so out is non-empty after the first one, even when that
      // column has neither name nor type.
      if (!out.empty()) out += ", ";
      out += c.FieldName + "|" + c.DataType;
      // The joined members are empty only when all four are. A plain column stays "id|int", while
      // one with just the primary key becomes "id|int|||true|".
      if (!(c.NotNull + c.Unique + c.PrimaryKey + c.Default).empty()) {
        out += "|" + c.NotNull + "|" + c.Unique + "|" + c.PrimaryKey + "|" +
               c.Default;
      }
    }
    return out;
  }
  std::string ParseOne(const std::string& arg,
                       const std::vector<std::string>& valArray,
                       DbType db_type = DbType::kMySQL) {
    // Parses a copy, so the in-place trimming does not alter the table entry, which is parsed
    // again in the other mode.
    std::vector<std::string> args = {arg};
    return Parse(args, valArray, db_type);
  }

  Catalogue catalogue_;
  testing::CapturedConsole console_;
};

// The error for text that does not fit the pattern, raised in strict mode only. The argument is
// quoted after trimming, so ", ,," is reported as "".
std::string Wrong(const std::string& arg) {
  return "error: Either fieldname or datatype provided is wrong : \"" + arg +
         "\".";
}
// The same in both modes, because the type is checked as soon as the pattern matches, before the
// mode matters.
std::string BadType(const std::string& arg) {
  return "error: May be wrong datatype provided : \"" + arg + "\".";
}
// An error of both modes.
std::string Error(const std::string& what, const std::string& arg) {
  return "error: " + what + " : \"" + arg + "\".";
}

// Each row gives an argument, then the strict and the lenient outcome. The two differ only where
// the pattern does not match: "id:int123" has three digits after the letters, so strict mode
// refuses it and lenient mode keeps the whole text as a name. Once it matches, errors are the same
// in both. "id:in:t" shows this: "in" is long enough to be a type and ":t" is left as a modifier,
// so the unaccepted type is reported and the modifier is never looked at.
TEST_F(ColumnSpecTest, OneArgumentInBothModes) {
  struct Case {
    std::string arg;
    std::string strict;
    std::string lenient;
  } cases[] = {
      {"name:string", "name|string", "name|string"},  // MySQL alias
      {"price:money", "price|money", "price|money"},  // PostgreSQL only
      {"nm:nchar", "nm|nchar", "nm|nchar"},           // SQLite only
      {"id:int8", "id|int8", "id|int8"},
      {"id:INT2", "id|INT2", "id|INT2"},
      {"Email:VarChar(100)", "Email|VarChar(100)", "Email|VarChar(100)"},
      {"$cost_2:int", "$cost_2|int", "$cost_2|int"},
      {"abcdefghijklmno:int", "abcdefghijklmno|int", "abcdefghijklmno|int"},
      {" ,name:varchar(255), ", "name|varchar(255)", "name|varchar(255)"},
      {"xy:foo", BadType("xy:foo"), BadType("xy:foo")},
      {"xy:foo(3)", BadType("xy:foo(3)"), BadType("xy:foo(3)")},
      {"tx:txid_snapshot", Wrong("tx:txid_snapshot"), "tx:txid_snapshot|"},
      {"id:int123", Wrong("id:int123"), "id:int123|"},
      {"name:", Wrong("name:"), "name:|"},
      // Names of 1 to 63 characters.
      {"a:int", "a|int", "a|int"},
      {"last_login_at_utc:timestamp", "last_login_at_utc|timestamp",
       "last_login_at_utc|timestamp"},
      {std::string(63, 'n') + ":int", std::string(63, 'n') + "|int",
       std::string(63, 'n') + "|int"},
      {std::string(64, 'n') + ":int", Wrong(std::string(64, 'n') + ":int"),
       std::string(64, 'n') + ":int|"},
      {":int", Wrong(":int"), ":int|"},
      // A precision and a scale.
      {"amount:decimal(10,2)", "amount|decimal(10,2)", "amount|decimal(10,2)"},
      {"amount:NUMERIC(12,4)", "amount|NUMERIC(12,4)", "amount|NUMERIC(12,4)"},
      {"amount:decimal(10)", "amount|decimal(10)", "amount|decimal(10)"},
      {"name:varchar(10,2)",
       Error("Type \"varchar\" takes no scale on MySQL", "name:varchar(10,2)"),
       Error("Type \"varchar\" takes no scale on MySQL", "name:varchar(10,2)")},
      {"amount:decimal(10, 2)", Wrong("amount:decimal(10, 2)"),
       "amount:decimal(10, 2)|"},
      {"amount:decimal(10,)", Wrong("amount:decimal(10,)"),
       "amount:decimal(10,)|"},
      {"amount:decimal(,2)", Wrong("amount:decimal(,2)"),
       "amount:decimal(,2)|"},
      {"amount:decimal(1,2,3)", Wrong("amount:decimal(1,2,3)"),
       "amount:decimal(1,2,3)|"},
      // Modifiers.
      {"id:int:pk", "id|int|||true|", "id|int|||true|"},
      {"email:varchar(255):notnull:unique", "email|varchar(255)|true|true||",
       "email|varchar(255)|true|true||"},
      {"n:int:unique:notnull:pk", "n|int|true|true|true|",
       "n|int|true|true|true|"},
      {"balance:decimal(12,2):default=0", "balance|decimal(12,2)||||0",
       "balance|decimal(12,2)||||0"},
      {"at:timestamp:notnull:default=current_timestamp",
       "at|timestamp|true|||current_timestamp",
       "at|timestamp|true|||current_timestamp"},
      // default= takes the rest, colons, blanks and quotes included.
      {"t:text:default=a:b:notnull 'c'", "t|text||||a:b:notnull 'c'",
       "t|text||||a:b:notnull 'c'"},
      {"t:text:default=:", "t|text||||:", "t|text||||:"},
      {"id:int:default=",
       Error("Column modifier default= needs a value", "id:int:default="),
       Error("Column modifier default= needs a value", "id:int:default=")},
      {"id:int:default",
       Error("Column modifier default= needs a value", "id:int:default"),
       Error("Column modifier default= needs a value", "id:int:default")},
      {"id:int:PK", Error("Unknown column modifier \"PK\"", "id:int:PK"),
       Error("Unknown column modifier \"PK\"", "id:int:PK")},
      {"id:int:pk:null",
       Error("Unknown column modifier \"null\"", "id:int:pk:null"),
       Error("Unknown column modifier \"null\"", "id:int:pk:null")},
      {"id:int:pk:pk",
       Error("Column modifier \"pk\" given twice", "id:int:pk:pk"),
       Error("Column modifier \"pk\" given twice", "id:int:pk:pk")},
      {"id:int::pk", Error("Empty column modifier", "id:int::pk"),
       Error("Empty column modifier", "id:int::pk")},
      {"id:int:", Error("Empty column modifier", "id:int:"),
       Error("Empty column modifier", "id:int:")},
      {"id:int(5):pk", "id|int(5)|||true|", "id|int(5)|||true|"},
      // The type is checked before the modifiers.
      {"id:foo:bar", BadType("id:foo:bar"), BadType("id:foo:bar")},
      {"id:int8:pk", "id|int8|||true|", "id|int8|||true|"},
      {"id:in:t", BadType("id:in:t"), BadType("id:in:t")},
      {"id:int(5)x:pk", Wrong("id:int(5)x:pk"), "id:int(5)x:pk|"},
      {"id:int(10)(2)", Wrong("id:int(10)(2)"), "id:int(10)(2)|"},
      {"id: int", Wrong("id: int"), "id: int|"},
      {"id:int\t", Wrong("id:int\t"),
       "id:int\t|"},  // only commas and blanks go
      {"n\xc3\xa4me:int", Wrong("n\xc3\xa4me:int"), "n\xc3\xa4me:int|"},
      {", ,,", Wrong(""), "|"},
      {"", Wrong(""), "|"},
  };
  for (const Case& c : cases) {
    // Names the argument in a failure message; EXPECT_EQ does not stop the loop, so one run
    // reports all wrong rows.
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(ParseOne(c.arg, kStrictColumnParts), c.strict);
    EXPECT_EQ(ParseOne(c.arg, kLenientColumnParts), c.lenient);
  }
}

// The configured database's catalogue decides which types take a scale.
TEST_F(ColumnSpecTest, ScalesPerDatabase) {
  // The same type can differ by database: double takes a scale on MySQL but not on SQLite. A type
  // need only be accepted by some database, so fixed gets past the type check on PostgreSQL too.
  struct Case {
    const char* arg;
    DbType db;
    bool ok;
  } cases[] = {
      {"x:double(10,2)", DbType::kMySQL, true},
      {"x:double(10,2)", DbType::kSQLite, false},
      {"x:real(10,2)", DbType::kPostgres, false},
      {"x:numeric(12,4)", DbType::kPostgres, true},
      {"x:decimal(12,4)", DbType::kSQLite, true},
      {"x:fixed(12,4)", DbType::kPostgres, true},  // only MySQL knows FIXED
      {"x:money(12,4)", DbType::kPostgres, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + " " +
                 std::to_string(static_cast<int>(c.db)));
    const std::string got = ParseOne(c.arg, kStrictColumnParts, c.db);
    // rfind with position 0 can match only at the very start, so this tests whether the result
    // begins with "error: ". The text itself is printed on a mismatch.
    EXPECT_EQ(got.rfind("error: ", 0) != 0, c.ok) << got;
  }
  // The lookup uses the upper-cased type, but the message repeats it as typed, so "Real" must come
  // back unchanged.
  EXPECT_EQ(
      ParseOne("x:Real(10,2)", kStrictColumnParts, DbType::kPostgres),
      Error("Type \"Real\" takes no scale on PostgreSQL", "x:Real(10,2)"));
  // The database name in the message is the catalogue's display name, here "SQLite3".
  EXPECT_EQ(ParseOne("x:text(1,2)", kStrictColumnParts, DbType::kSQLite),
            Error("Type \"text\" takes no scale on SQLite3", "x:text(1,2)"));
}

TEST_F(ColumnSpecTest, ErrorsAreRuntimeLogLinesWithExactText) {
  // Calls the parser directly, since Parse keeps only the message and drops the error kind.
  std::vector<std::string> args = {"age"};
  Result<std::vector<Column>> r = fieldAndDataType(
      args, kStrictColumnParts, catalogue_, DbType::kMySQL, console_.console());
  // ASSERT rather than EXPECT, so the test ends here if the call succeeds and the checks below
  // always have an error to read.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
  EXPECT_EQ(r.status().message(),
            "Either fieldname or datatype provided is wrong : \"age\".");
  EXPECT_EQ(console_.err(), "");  // the dispatcher prints it, not the parser
}

TEST_F(ColumnSpecTest, TrimsInPlaceUpToTheFirstFailure) {
  // The first argument is trimmed and accepted. The second is trimmed to "b" before it fails, so
  // the error quotes "b". The third is never reached and keeps its blanks.
  std::vector<std::string> args = {" id:int,", ",b", " c1:int "};
  EXPECT_EQ(Parse(args, kStrictColumnParts), Wrong("b"));
  EXPECT_EQ(args, (std::vector<std::string>{"id:int", "b", " c1:int "}));

  std::vector<std::string> ok = {"id:int, ", " name:text"};
  EXPECT_EQ(Parse(ok, kStrictColumnParts), "id|int, name|text");
  EXPECT_EQ(ok, (std::vector<std::string>{"id:int", "name:text"}));
}

TEST_F(ColumnSpecTest, LenientModeWritesOneInfoLineOnlyOnSuccess) {
  // "age" and "x" both lack a type, yet one line is expected: the loop only sets a flag, and the
  // line is written after it.
  std::vector<std::string> args = {"age", "nick:varchar(30)", "x"};
  EXPECT_EQ(Parse(args, kLenientColumnParts), "age|, nick|varchar(30), x|");
  EXPECT_EQ(console_.err(), kInfoLine);
  EXPECT_EQ(console_.out(), "");

  console_.Clear();
  // "age" sets the flag, but "nick:foo" returns before the line would be written.
  std::vector<std::string> failing = {"age", "nick:foo"};
  EXPECT_EQ(Parse(failing, kLenientColumnParts), BadType("nick:foo"));
  EXPECT_EQ(console_.err(), "");

  std::vector<std::string> typed = {"age:int"};
  EXPECT_EQ(Parse(typed, kLenientColumnParts), "age|int");
  // An empty list succeeds in both modes with no columns, as there is no argument to refuse.
  std::vector<std::string> none;
  EXPECT_EQ(Parse(none, kLenientColumnParts), "");
  EXPECT_EQ(Parse(none, kStrictColumnParts), "");
  // The console was last cleared before the failing call, so this covers that call and the three
  // after it.
  EXPECT_EQ(console_.err(), "");
}

}  // namespace
}  // namespace quillfen
