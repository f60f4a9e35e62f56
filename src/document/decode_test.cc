/*
 * Checks the JSON and XML readers by comparing whole records and exact messages. Good migrations
 * go through FromJson or FromXml, which decode into a fresh record that the test compares with one
 * built by hand or with the one it encoded. Bad input sits in tables of text and expected message,
 * looped over under SCOPED_TRACE so that a failure shows its input. Unknown keys fail a Migration
 * but are ignored for a Config.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/document_format.h"
#include "document/codec.h"
#include "document/document_test_support.h"

namespace quillfen {
namespace {

using testing::AddColumnsMigration;
using testing::FullMigration;
using testing::Testdata;

Migration FromJson(const std::string& text) {
  Migration m;
  // A failed decode is recorded without ending the test, since the fatal ASSERT macros need a
  // function that returns void. The caller still gets the record and compares it.
  Status s = DecodeJson(text, &m);
  EXPECT_TRUE(s.ok()) << s.message();
  return m;
}

Migration FromXml(const std::string& text) {
  Migration m;
  Status s = DecodeXml(text, &m);
  EXPECT_TRUE(s.ok()) << s.message();
  return m;
}

TEST(DecodeTest, SampleMigrationBothForms) {
  EXPECT_EQ(FromJson(Testdata("add_columns.json")), AddColumnsMigration());
  EXPECT_EQ(FromXml(Testdata("add_columns.xml")), AddColumnsMigration());
}

TEST(DecodeTest, RoundTrips) {
  Migration m = FullMigration();
  EXPECT_EQ(FromJson(EncodeJson(m)), m);
  EXPECT_EQ(FromXml(EncodeXml(m)), m);
  // The writers leave out empty text fields and lists, so this shows that missing members read
  // back as empty.
  EXPECT_EQ(FromJson(EncodeJson(Migration{})), Migration{});
  EXPECT_EQ(FromXml(EncodeXml(Migration{})), Migration{});

  // The values all differ, so two fields swapped by a writer or reader would not compare equal.
  // The last holds characters that both forms have to escape.
  Config c{"a", "r", "b", "c", "d", "e", "f", "g", "h",     "i",
           "j", "k", "l", "m", "n", "s", "p", "q", "o\n<&>"};
  Config json_back, xml_back;
  ASSERT_TRUE(DecodeJson(EncodeJson(c), &json_back).ok());
  ASSERT_TRUE(DecodeXml(EncodeXml(c), &xml_back).ok());
  EXPECT_EQ(json_back, c);
  EXPECT_EQ(xml_back, c);
}

TEST(DecodeTest, ColumnConstraintsRoundTrip) {
  Migration m;
  m.ID = "1";
  // The empty fourth value is left out of the text and must come back empty between two that are
  // set. The default's angle brackets are escaped in both forms, its apostrophe in XML alone.
  m.Up.AddColumn.push_back(
      {"t", {{"a", "int", "true", "", "true", "it's: <x>"}, {"b", "text"}}});
  m.Down.DropColumn.push_back({"t", {{"a", ""}, {"b", ""}}});
  EXPECT_EQ(FromJson(EncodeJson(m)), m);
  EXPECT_EQ(FromXml(EncodeXml(m)), m);
  Migration want;
  want.Up.CreateTable.push_back({"t", {{"a", "int", "true", "", "", "7"}}});
  EXPECT_EQ(FromJson(R"({"up": {"createTable": [{"tableName": "t", "columns":
                [{"fieldname": "a", "datatype": "int", "NOTNULL": "true",
                  "Default": "7"}]}]}})"),
            want);
}

TEST(DecodeTest, JsonKeysMatchIgnoringCase) {
  Migration want;
  want.ID = "7";
  want.Up.CreateTable.push_back({"t", {{"a", "int"}}});
  EXPECT_EQ(FromJson(R"({"ID": "7", "Up": {"CreateTable": [{"TABLENAME": "t",
                "Columns": [{"FieldName": "a", "DataType": "int"}]}]}})"),
            want);

  Config c;
  ASSERT_TRUE(DecodeJson(R"({"dbname": "shop", "DBPORT": "5432"})", &c).ok());
  EXPECT_EQ(c.DbName, "shop");
  EXPECT_EQ(c.DbPort, "5432");
}

TEST(DecodeTest, JsonNullsAndEscapes) {
  Migration want;
  want.ID = "1";
  want.Up.Sql = "a\"\\/\n\t\xC3\xA9<&>\xF0\x9F\x98\x80";
  // A null inside a list still counts as an entry, an empty one, whereas a null in place of the
  // list leaves it without entries.
  want.Down.AddColumn.push_back({});
  EXPECT_EQ(FromJson(R"({"id": "1",
      "up": {"sql": "a\"\\\/\n\t\u00e9\u003c\u0026>\ud83d\ude00"},
      "down": {"sql": null, "dropTable": null, "addColumn": [null]}})"),
            want);
  EXPECT_EQ(FromJson(R"({"id": null, "up": null, "down": {}})"), Migration{});
}

// In a migration document a key no field takes is refused wherever it
// stands, naming it and what its record takes; the configuration file
// ignores such keys.
TEST(DecodeTest, KeysNoFieldTakesAreRefusedInMigrations) {
  constexpr char kSection[] =
      "addColumn, addIndex, createTable, dropColumn, dropIndex, dropTable, "
      "renameTable, addCheck, addForeignKey, changeColumn, dropCheck, "
      "dropForeignKey, renameColumn, sql";
  struct Case {
    DocumentFormat format;
    std::string text;
    std::string message;
  };
  const DocumentFormat json = DocumentFormat::kJson;
  const DocumentFormat xml = DocumentFormat::kXml;
  // A null value or an empty element does not excuse an unknown key. Indexes count from 0 within
  // each list, so up.addColumn[1].columns[1] is the second columns element of the second
  // addColumn.
  const Case cases[] = {
      {json, R"({"id": "1", "idd": "2"})",
       R"(unknown member "idd" (the document takes id, up, down, lint))"},
      {json, R"({"up": {"createTables": [{"tableName": "t"}]}})",
       std::string(R"(unknown member "up.createTables" ("up" takes )") +
           kSection + ")"},
      {json, R"({"dwn": null})",
       R"(unknown member "dwn" (the document takes id, up, down, lint))"},
      {json,
       R"({"down": {"dropTable": [{"tableName": "t", "cascade": true}]}})",
       R"(unknown member "down.dropTable[0].cascade" ("down.dropTable[0]" )"
       R"(takes schema, tableName))"},
      {json,
       R"({"up": {"createTable": [{"columns": [{}, {"nullable": null}]}]}})",
       R"(unknown member "up.createTable[0].columns[1].nullable" )"
       R"(("up.createTable[0].columns[1]" takes fieldname, datatype, )"
       R"(notNull, unique, primaryKey, default, identity, references))"},
      // Quotes and control bytes of a key are escaped in the message.
      {json, R"({"a\"\u001b[31m": 1})",
       R"(unknown member "a\"\u001b[31m" (the document takes id, up, down, lint))"},
      {xml, "<Migration><id>1</id><dwn></dwn></Migration>",
       R"(unknown element "dwn" (the document takes id, up, down, lint))"},
      {xml, "<m><up><createTables></createTables></up></m>",
       std::string(R"(unknown element "up.createTables" ("up" takes )") +
           kSection + ")"},
      // XML names match exactly.
      {xml, "<Migration><ID>1</ID></Migration>",
       R"(unknown element "ID" (the document takes id, up, down, lint))"},
      {xml, "<m><up><sql>a<b></b></sql></up></m>",
       R"(unknown element "up.sql.b" ("up.sql" takes text only))"},
      {xml, R"(<Migration version="2"><id>1</id></Migration>)",
       R"(unknown attribute "version" on the root element (a migration )"
       R"(document has no attributes))"},
      {xml, R"(<m><id kind="v">1</id></m>)",
       R"(unknown attribute "kind" on element "id" (a migration document )"
       R"(has no attributes))"},
      {xml,
       "<m><up><addColumn></addColumn><addColumn><columns></columns>"
       R"(<columns lang="x"></columns></addColumn></up></m>)",
       R"(unknown attribute "lang" on element "up.addColumn[1].columns[1]" )"
       R"((a migration document has no attributes))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Migration m;
    Status s =
        c.format == json ? DecodeJson(c.text, &m) : DecodeXml(c.text, &m);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }

  Config config;
  ASSERT_TRUE(
      DecodeJson(R"({"dbname": "shop", "Other": {"a": [1]}})", &config).ok());
  EXPECT_EQ(config.DbName, "shop");
  // Attributes, an element inside a text element, a name in the wrong case and an unknown name are
  // all passed over. DbName still reads x, so neither the inner element nor the later dbname
  // disturbs it.
  ASSERT_TRUE(DecodeXml(R"(<Config v="1"><DbName a="b">x<i></i></DbName>)"
                        "<dbname>y</dbname><Other></Other></Config>",
                        &config)
                  .ok());
  EXPECT_EQ(config.DbName, "x");
}

// A value of the wrong kind is refused, not converted: an id written as a bare number fails. The
// path repeats the key as the file spells it, so ID stays ID, and in [{}, 1] the entry refused has
// index 1.
TEST(DecodeTest, JsonWrongKinds) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"id": 20150217103000})", "member \"id\" is not a string"},
      {R"({"ID": true})", "member \"ID\" is not a string"},
      {R"({"up": []})", "member \"up\" is not an object"},
      {R"({"up": "x"})", "member \"up\" is not an object"},
      {R"({"up": {"addColumn": {}}})",
       "member \"up.addColumn\" is not an array"},
      {R"({"up": {"addColumn": [{}, 1]}})",
       "entry \"up.addColumn[1]\" is not an object"},
      {R"({"down": {"createTable": [{"columns": [{"datatype": ["int"]}]}]}})",
       "member \"down.createTable[0].columns[0].datatype\" is not a string"},
      {R"([])", "the JSON document is not an object"},
      {R"("text")", "the JSON document is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Migration m;
    Status s = DecodeJson(c.text, &m);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }
  Config config;
  Status s = DecodeJson(R"({"DbName": "shop", "dbport": 5432})", &config);
  EXPECT_EQ(s.message(), "member \"dbport\" is not a string");
}

// Offsets count bytes from 0. In the first text the opening brace is byte 0, the key 1 to 8, the
// colon 9, the value 10 to 12 and the comma 13, so the closing brace is 14. Input that ends too
// soon reports its own length: 0 for the empty text, 13 for the unclosed object.
TEST(DecodeTest, JsonSyntaxErrorsGiveTheOffset) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"DbName":"a",})", "invalid JSON at byte 14: unexpected '}'"},
      {"", "invalid JSON at byte 0: unexpected end of input"},
      {R"({"DbName":"a")", "invalid JSON at byte 13: unexpected end of input"},
      {R"({"DbName":tru})", "invalid JSON at byte 13: invalid literal"},
      {R"({} x)", "invalid JSON at byte 3: invalid literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Config config;
    Status s = DecodeJson(c.text, &config);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }
  Config config;
  // 1e999 is beyond the range of a double. The overflow is reported ahead of the wrong kind,
  // though DbPort takes text, and the message gives no offset.
  Status overflow = DecodeJson(R"({"DbPort": 1e999})", &config);
  EXPECT_EQ(overflow.message(),
            "invalid JSON: number overflow parsing '1e999'");
}

TEST(DecodeTest, XmlMatchesExactNamesUnderAnyRoot) {
  Migration want;
  want.ID = "5";
  want.Up.Sql = "x";
  EXPECT_EQ(FromXml("<doc><id>5</id><up><sql>x</sql></up></doc>"), want);
  // Matching that ignored case would let dbname, the later of the two, replace a with b.
  Config c;
  ASSERT_TRUE(
      DecodeXml("<Config><DbName>a</DbName><dbname>b</dbname></Config>", &c)
          .ok());
  EXPECT_EQ(c.DbName, "a");
}

TEST(DecodeTest, XmlTextAndRepeats) {
  Migration want;
  want.ID = "9";
  // Lists have no wrapping element: each repeated dropTable or columns element adds one entry, in
  // document order.
  want.Up.DropTable = {{"a"}, {"b"}};
  want.Up.CreateTable.push_back({"t", {{"x", ""}, {"", "int"}}});
  // Blanks and the line break inside sql are kept untrimmed. The carriage return survives because
  // it is written as a character reference: only literal line ends are normalised.
  want.Up.Sql = "  one\n  two <&>\"' \r ";
  // Blanks alone are content in a text element, though between elements they are ignored.
  want.Down.Sql = "   ";
  EXPECT_EQ(FromXml(R"(<?xml version="1.0"?>
<Migration>
  <id>9</id>
  <up>
    <dropTable><tableName>a</tableName></dropTable>
    <dropTable><tableName>b</tableName></dropTable>
    <createTable>
      <tableName>t</tableName>
      <columns><fieldname>x</fieldname></columns>
      <columns><datatype>int</datatype></columns>
    </createTable>
    <!-- comment -->
    <sql>  one
  two &lt;&amp;&gt;&#34;&#39; &#xD; </sql>
  </up>
  <down><sql>   </sql></down>
</Migration>)"),
            want);
  EXPECT_EQ(FromXml("<m><up><sql><![CDATA[a < b]]></sql></up></m>").Up.Sql,
            "a < b");
}

// In the first text the Migration tag takes bytes 0 to 10, the id tag 11 to 14, the 1 is byte 15
// and the closing tag opens at 16, so its name starts at 18. The last text is 24 bytes long, hence
// its offset; its literal is split after \xdb because a hex escape would take in the b and c that
// follow.
TEST(DecodeTest, XmlMalformedGivesTheOffset) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"<Migration><id>1</Migration>",
       "invalid XML at byte 18: start-end tags mismatch"},
      {"", "invalid XML at byte 0: no document element found"},
      {"<a x='1></a>",
       "invalid XML at byte 6: error parsing element attribute"},
      // The parser points one past the end here; the message does not.
      {"<m>\r\n<it>\xdb"
       "bc\n\r\xbb<\xc8\x96\r\xbb\xc3\xd0\x92\xc1",
       "invalid XML at byte 24: error parsing element attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Migration m;
    Status s = DecodeXml(c.text, &m);
    EXPECT_EQ(s.kind(), ErrorKind::kFile);
    EXPECT_EQ(s.message(), c.message);
  }
}

// 64 levels are read; one more is refused in both forms, however deep the
// text goes (deep enough to overflow the stack of a recursive reader).
TEST(DecodeTest, NestingDeeperThanSixtyFourLevelsIsRefused) {
  auto json = [](int levels) {  // the document's object is level 1
    // The first bracket stands at byte 17 and opens level 2, so level 65 opens at byte 17 + 63 =
    // 80, the offset expected below for both depths.
    return R"({"id": "1", "x": )" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  auto xml = [](int levels) {
    std::string open, close;
    for (int i = 1; i < levels; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return "<Config><DbName>1</DbName>" + open + close + "</Config>";
  };
  Migration m;
  Config c;  // takes keys it does not define, however deep
  EXPECT_TRUE(DecodeJson(json(64), &c).ok());
  EXPECT_TRUE(DecodeXml(xml(64), &c).ok());
  // Neither x nor DbName is a key of a migration, yet the depth is what gets reported, even when
  // the text is only one level too deep.
  for (int levels : {65, 150000}) {
    SCOPED_TRACE(levels);
    EXPECT_EQ(DecodeJson(json(levels), &m).message(),
              "invalid JSON at byte 80: nested more than 64 levels deep");
    EXPECT_EQ(DecodeJson(json(levels), &c).message(),
              "invalid JSON at byte 80: nested more than 64 levels deep");
    EXPECT_EQ(DecodeXml(xml(levels), &m).message(),
              "invalid XML: elements nested more than 64 levels deep");
    EXPECT_EQ(DecodeXml(xml(levels), &c).message(),
              "invalid XML: elements nested more than 64 levels deep");
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(
      DecodeJson(R"({"id": ")" + std::string(100, '[') + R"(\"["})", &m).ok());
}

TEST(DecodeTest, DecodingReplacesThePreviousContent) {
  Config c;
  c.DbName = "stale";
  ASSERT_TRUE(DecodeJson(R"({"DbPort": "1"})", &c).ok());
  EXPECT_EQ(c.DbName, "");
  // Set again because the JSON read has just cleared it; otherwise the XML check would pass even
  // for a reader that leaves old content in place.
  c.DbName = "stale";
  ASSERT_TRUE(DecodeXml("<Config><DbPort>1</DbPort></Config>", &c).ok());
  EXPECT_EQ(c.DbName, "");
}

}  // namespace
}  // namespace quillfen
