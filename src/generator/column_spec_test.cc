#include "generator/column_spec.h"

#include <gtest/gtest.h>

#include "testing/captured_console.h"

namespace quillfen {
namespace {

const std::string kInfoLine =
    "2015/02/17 10:30:00 " +
    Framed(Label::kInfo, "Down Migration might not work due to less data") +
    "\n";

class ColumnSpecTest : public ::testing::Test {
 protected:
  // "field|type" per column, joined by ", ", or "error: <message>".
  std::string Parse(std::vector<std::string>& args,
                    const std::vector<std::string>& valArray) {
    Result<std::vector<Column>> r =
        fieldAndDataType(args, valArray, catalogue_, console_.console());
    if (!r.ok()) return "error: " + r.status().message();
    std::string out;
    for (const Column& c : *r) {
      if (!out.empty()) out += ", ";
      out += c.FieldName + "|" + c.DataType;
    }
    return out;
  }
  std::string ParseOne(const std::string& arg,
                       const std::vector<std::string>& valArray) {
    std::vector<std::string> args = {arg};
    return Parse(args, valArray);
  }

  Catalogue catalogue_;
  testing::CapturedConsole console_;
};

std::string Wrong(const std::string& arg) {
  return "error: Either fieldname or datatype provided is wrong : \"" + arg +
         "\".";
}
std::string BadType(const std::string& arg) {
  return "error: May be wrong datatype provided : \"" + arg + "\".";
}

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
      {"a:int", Wrong("a:int"), "a:int|"},
      {"abcdefghijklmnop:int", Wrong("abcdefghijklmnop:int"),
       "abcdefghijklmnop:int|"},
      {"amount:decimal(10,2)", Wrong("amount:decimal(10,2)"),
       "amount:decimal(10,2)|"},
      {"id:int(10)(2)", Wrong("id:int(10)(2)"), "id:int(10)(2)|"},
      {"id: int", Wrong("id: int"), "id: int|"},
      {"id:int\t", Wrong("id:int\t"),
       "id:int\t|"},  // only commas and blanks go
      {"n\xc3\xa4me:int", Wrong("n\xc3\xa4me:int"), "n\xc3\xa4me:int|"},
      {", ,,", Wrong(""), "|"},
      {"", Wrong(""), "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(ParseOne(c.arg, kStrictColumnParts), c.strict);
    EXPECT_EQ(ParseOne(c.arg, kLenientColumnParts), c.lenient);
  }
}

TEST_F(ColumnSpecTest, ErrorsAreRuntimeLogLinesWithExactText) {
  std::vector<std::string> args = {"age"};
  Result<std::vector<Column>> r = fieldAndDataType(
      args, kStrictColumnParts, catalogue_, console_.console());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().kind(), ErrorKind::kBadColumn);
  EXPECT_EQ(r.status().message(),
            "Either fieldname or datatype provided is wrong : \"age\".");
  EXPECT_EQ(console_.err(), "");  // the dispatcher prints it, not the parser
}

TEST_F(ColumnSpecTest, TrimsInPlaceUpToTheFirstFailure) {
  std::vector<std::string> args = {" id:int,", ",b:int", " c1:int "};
  EXPECT_EQ(Parse(args, kStrictColumnParts), Wrong("b:int"));
  EXPECT_EQ(args, (std::vector<std::string>{"id:int", "b:int", " c1:int "}));

  std::vector<std::string> ok = {"id:int, ", " name:text"};
  EXPECT_EQ(Parse(ok, kStrictColumnParts), "id|int, name|text");
  EXPECT_EQ(ok, (std::vector<std::string>{"id:int", "name:text"}));
}

TEST_F(ColumnSpecTest, LenientModeWritesOneInfoLineOnlyOnSuccess) {
  std::vector<std::string> args = {"age", "nick:varchar(30)", "x"};
  EXPECT_EQ(Parse(args, kLenientColumnParts), "age|, nick|varchar(30), x|");
  EXPECT_EQ(console_.err(), kInfoLine);
  EXPECT_EQ(console_.out(), "");

  console_.Clear();
  std::vector<std::string> failing = {"age", "nick:foo"};
  EXPECT_EQ(Parse(failing, kLenientColumnParts), BadType("nick:foo"));
  EXPECT_EQ(console_.err(), "");

  std::vector<std::string> typed = {"age:int"};
  EXPECT_EQ(Parse(typed, kLenientColumnParts), "age|int");
  std::vector<std::string> none;
  EXPECT_EQ(Parse(none, kLenientColumnParts), "");
  EXPECT_EQ(Parse(none, kStrictColumnParts), "");
  EXPECT_EQ(console_.err(), "");
}

}  // namespace
}  // namespace quillfen
