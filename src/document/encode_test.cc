/*
 * Pins the exact text that EncodeJson and EncodeXml produce for Migration and Config records. The
 * tests build records in memory, by field assignment or positional lists, and compare the output
 * with sample documents or with literals that include the indentation. Which keys appear, and in
 * what order, comes from the VisitFields overloads in fields.h that both forms share, so a change
 * there can alter JSON and XML together. The last test also feeds the output to DecodeJson and
 * DecodeXml and compares the resulting records with the original.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/codec.h"
#include "document/document_test_support.h"

namespace quillfen {
namespace {

using testing::AddColumnsMigration;
using testing::Testdata;

// The record built in document_test_support.h and the two sample files describe the same
// migration, so a change to one needs the same change in the others. Datatype text goes through as
// given: varchar(255) in up, plain varchar in down.
TEST(EncodeTest, SampleMigrationByteForByte) {
  Migration m = AddColumnsMigration();
  EXPECT_EQ(EncodeJson(m), Testdata("add_columns.json"));
  EXPECT_EQ(EncodeXml(m), Testdata("add_columns.xml"));
}

// Eight of the nineteen fields are set; the other eleven stay empty and must leave no key or
// element behind.
TEST(EncodeTest, DefaultConfigByteForByte) {
  Config c;
  c.DbHostname = "localhost";
  c.DbPort = "3306";
  c.DbType = "mysql";
  c.IndexPrefix = "idx";
  c.MigrationDirectory = "./";
  c.MigrationFileExtension = "qlfen";
  c.MigrationOutputFormat = "json";
  c.MigrationTableName = "schema_migrations";
  EXPECT_EQ(EncodeJson(c), Testdata("default_config.json"));
  // Each XML line starts with one space and each nesting level adds two, so the root follows one
  // space and its children three. No line break follows the closing tag.
  EXPECT_EQ(EncodeXml(c),
            " <Config>\n"
            "   <DbHostname>localhost</DbHostname>\n"
            "   <DbPort>3306</DbPort>\n"
            "   <DbType>mysql</DbType>\n"
            "   <IndexPrefix>idx</IndexPrefix>\n"
            "   <MigrationDirectory>./</MigrationDirectory>\n"
            "   <MigrationFileExtension>qlfen</MigrationFileExtension>\n"
            "   <MigrationOutputFormat>json</MigrationOutputFormat>\n"
            "   <MigrationTableName>schema_migrations</MigrationTableName>\n"
            " </Config>");
}

TEST(EncodeTest, EveryConfigFieldInFileOrder) {
  // Positional initialisation follows the declaration order of Config, while the output follows
  // VisitFields. Each value is a different letter, so swapping two fields in either place puts a
  // letter under the wrong key: the second value, r, must come out under AutoCreate. A field
  // inserted in the middle of Config shifts the values after it.
  Config c{"a", "r", "b", "c", "d", "e", "f", "g", "h", "i",
           "j", "k", "l", "m", "n", "s", "p", "q", "o"};
  // Unlike the XML root, the opening brace has no leading space, though the closing brace does.
  EXPECT_EQ(EncodeJson(c),
            "{\n"
            "   \"AutoAddColumns\": \"a\",\n"
            "   \"AutoCreate\": \"r\",\n"
            "   \"DbHostname\": \"b\",\n"
            "   \"DbName\": \"c\",\n"
            "   \"DbPassword\": \"d\",\n"
            "   \"DbPort\": \"e\",\n"
            "   \"DbType\": \"f\",\n"
            "   \"DbUsername\": \"g\",\n"
            "   \"IndexPrefix\": \"h\",\n"
            "   \"IndexSuffix\": \"i\",\n"
            "   \"MigrationDirectory\": \"j\",\n"
            "   \"MigrationFileExtension\": \"k\",\n"
            "   \"MigrationFilePrefix\": \"l\",\n"
            "   \"MigrationOutputFormat\": \"m\",\n"
            "   \"MigrationTableName\": \"n\",\n"
            "   \"Schema\": \"s\",\n"
            "   \"SslMode\": \"p\",\n"
            "   \"SslRootCert\": \"q\",\n"
            "   \"StoreDirectSQL\": \"o\"\n"
            " }");
}

TEST(EncodeTest, EmptyRecords) {
  // With nothing to write, the braces or tags close on the same line, with no break or indentation
  // between them.
  EXPECT_EQ(EncodeJson(Config{}), "{}");
  EXPECT_EQ(EncodeXml(Config{}), " <Config></Config>");
  // Sections are never left out, however empty.
  EXPECT_EQ(EncodeJson(Migration{}),
            "{\n"
            "   \"up\": {},\n"
            "   \"down\": {}\n"
            " }");
  // The empty id drops out as a text field, and lint because LintSection is a kOmittedWhenEmpty
  // type; up and down are not of such a type.
  EXPECT_EQ(EncodeXml(Migration{}),
            " <Migration>\n"
            "   <up></up>\n"
            "   <down></down>\n"
            " </Migration>");
}

// Name-only and empty columns, an empty IndexType, a rename and stored SQL
// beside a list.
TEST(EncodeTest, OmissionInsideRecords) {
  Migration m;
  m.ID = "1";
  // The second column has no field set, yet it still takes its place in the list, as {} or an
  // empty element, so the number of entries survives encoding.
  m.Up.DropIndex.push_back({"t", "", {{"a", ""}, {"", ""}}});
  m.Down.RenameTable.push_back({"o", "n"});
  // Sql comes out after renameTable because VisitFields visits it after the lists, whatever order
  // the members were assigned in.
  m.Down.Sql = "x";
  EXPECT_EQ(EncodeJson(m),
            "{\n"
            "   \"id\": \"1\",\n"
            "   \"up\": {\n"
            "     \"dropIndex\": [\n"
            "       {\n"
            "         \"tableName\": \"t\",\n"
            "         \"columns\": [\n"
            "           {\n"
            "             \"fieldname\": \"a\"\n"
            "           },\n"
            "           {}\n"
            "         ]\n"
            "       }\n"
            "     ]\n"
            "   },\n"
            "   \"down\": {\n"
            "     \"renameTable\": [\n"
            "       {\n"
            "         \"oldTableName\": \"o\",\n"
            "         \"newTableName\": \"n\"\n"
            "       }\n"
            "     ],\n"
            "     \"sql\": \"x\"\n"
            "   }\n"
            " }");
  // XML has no array form: each list entry becomes its own element named after the list's key, so
  // the two columns give two sibling columns elements with no wrapper around them.
  EXPECT_EQ(EncodeXml(m),
            " <Migration>\n"
            "   <id>1</id>\n"
            "   <up>\n"
            "     <dropIndex>\n"
            "       <tableName>t</tableName>\n"
            "       <columns>\n"
            "         <fieldname>a</fieldname>\n"
            "       </columns>\n"
            "       <columns></columns>\n"
            "     </dropIndex>\n"
            "   </up>\n"
            "   <down>\n"
            "     <renameTable>\n"
            "       <oldTableName>o</oldTableName>\n"
            "       <newTableName>n</newTableName>\n"
            "     </renameTable>\n"
            "     <sql>x</sql>\n"
            "   </down>\n"
            " </Migration>");
}

// The constraint members follow datatype in a fixed order, each only when
// set, so a column without them is written as before.
TEST(EncodeTest, ColumnConstraintsAfterTheTypeWhenSet) {
  Migration m;
  m.ID = "1";
  // The quotes in the default value show that it is escaped like other text: \" in JSON and &#34;
  // in XML.
  Column all{"id", "int", "true", "true", "true", "0:a \"b\""};
  // Leaves gaps on both sides of primaryKey, so omission is decided field by field and not by
  // cutting off the tail.
  Column some{"n", "", "", "", "true", ""};
  m.Up.CreateTable.push_back({"t", {all, some, {"x", "text"}}});
  EXPECT_EQ(EncodeJson(m),
            "{\n"
            "   \"id\": \"1\",\n"
            "   \"up\": {\n"
            "     \"createTable\": [\n"
            "       {\n"
            "         \"tableName\": \"t\",\n"
            "         \"columns\": [\n"
            "           {\n"
            "             \"fieldname\": \"id\",\n"
            "             \"datatype\": \"int\",\n"
            "             \"notNull\": \"true\",\n"
            "             \"unique\": \"true\",\n"
            "             \"primaryKey\": \"true\",\n"
            "             \"default\": \"0:a \\\"b\\\"\"\n"
            "           },\n"
            "           {\n"
            "             \"fieldname\": \"n\",\n"
            "             \"primaryKey\": \"true\"\n"
            "           },\n"
            "           {\n"
            "             \"fieldname\": \"x\",\n"
            "             \"datatype\": \"text\"\n"
            "           }\n"
            "         ]\n"
            "       }\n"
            "     ]\n"
            "   },\n"
            "   \"down\": {}\n"
            " }");
  // Matches a fragment covering the first two columns; the third is checked in the JSON form only.
  // The whole document is printed on failure, since a failed find shows just a position.
  EXPECT_NE(EncodeXml(m).find("<columns>\n"
                              "         <fieldname>id</fieldname>\n"
                              "         <datatype>int</datatype>\n"
                              "         <notNull>true</notNull>\n"
                              "         <unique>true</unique>\n"
                              "         <primaryKey>true</primaryKey>\n"
                              "         <default>0:a &#34;b&#34;</default>\n"
                              "       </columns>\n"
                              "       <columns>\n"
                              "         <fieldname>n</fieldname>\n"
                              "         <primaryKey>true</primaryKey>\n"
                              "       </columns>"),
            std::string::npos)
      << EncodeXml(m);
}

TEST(EncodeTest, IndexTypeWrittenWhenSet) {
  Migration m;
  m.Up.AddIndex.push_back({"t", "UNIQUE", {{"a", ""}}});
  // The fragment fixes indexType between tableName and columns, as VisitFields orders them, and
  // leaves the rest of the document open.
  EXPECT_NE(EncodeJson(m).find("\"tableName\": \"t\",\n"
                               "         \"indexType\": \"UNIQUE\",\n"
                               "         \"columns\": ["),
            std::string::npos);
  EXPECT_NE(EncodeXml(m).find("<tableName>t</tableName>\n"
                              "       <indexType>UNIQUE</indexType>\n"
                              "       <columns>"),
            std::string::npos);
}

// Each text goes in as a field value; expected is what stands between the
// quotes (JSON) or the tags (XML).
TEST(EncodeTest, Escaping) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because one case starts with a NUL byte and needs the
    // explicit length of 3 to keep its three bytes.
    std::string text;
    std::string json;
    // Replacements here are the raw bytes EF BF BD, so a genuine U+FFFD and a replaced byte look
    // the same. Control bytes other than tab, line feed and carriage return are also replaced,
    // where JSON keeps their value as an escape.
    std::string xml;
  } cases[] = {
      {"double quote", "a\"b", "a\\\"b", "a&#34;b"},
      {"single quote", "it's", "it's", "it&#39;s"},
      {"backslash", "a\\b", "a\\\\b", "a\\b"},
      {"markup", "<a>&b", "\\u003ca\\u003e\\u0026b", "&lt;a&gt;&amp;b"},
      {"line feed", "a\nb", "a\\nb", "a&#xA;b"},
      {"carriage return", "a\rb", "a\\rb", "a&#xD;b"},
      {"tab", "a\tb", "a\\u0009b", "a&#x9;b"},
      {"other control", std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"delete", "\x7f", "\x7f", "\x7f"},
      {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"line separator", "\xE2\x80\xA8", "\\u2028", "\xE2\x80\xA8"},
      {"paragraph separator", "\xE2\x80\xA9", "\\u2029", "\xE2\x80\xA9"},
      {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
      {"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", "\xEF\xBF\xBD"},
      {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"stray byte", "a\xFFz", "a\\ufffdz", "a\xEF\xBF\xBDz"},
      {"truncated sequence", "\xE2\x82Z", "\\ufffd\\ufffdZ",
       "\xEF\xBF\xBD\xEF\xBF\xBDZ"},
      {"overlong", "\xC0\xAF", "\\ufffd\\ufffd", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The cases share the same two assertions, so the trace is what tells which one failed.
    SCOPED_TRACE(c.name);
    Config config;
    // DbName is the only field set, which keeps the text around the value constant. A case's text
    // must not be empty, or the field would be omitted and the expected strings would not match.
    config.DbName = c.text;
    EXPECT_EQ(EncodeJson(config), "{\n   \"DbName\": \"" + c.json + "\"\n }");
    EXPECT_EQ(EncodeXml(config),
              " <Config>\n   <DbName>" + c.xml + "</DbName>\n </Config>");
  }
}

// The lint member comes last, only when it holds something, and reads back
// from both forms to the same record.
TEST(EncodeTest, LintSectionOnlyWhenPresent) {
  Migration m;
  m.ID = "7";
  EXPECT_EQ(EncodeJson(m),
            "{\n   \"id\": \"7\",\n   \"up\": {},\n   \"down\": {}\n }");
  // One entry makes the section differ from its empty value, which is what brings the lint key
  // into the output.
  m.Lint.Ignore.push_back({"drop-table", "the app stopped reading it in 2.3"});
  const std::string json = EncodeJson(m);
  EXPECT_EQ(json,
            "{\n   \"id\": \"7\",\n   \"up\": {},\n   \"down\": {},\n"
            "   \"lint\": {\n     \"ignore\": [\n       {\n"
            "         \"rule\": \"drop-table\",\n"
            "         \"reason\": \"the app stopped reading it in 2.3\"\n"
            "       }\n     ]\n   }\n }");
  const std::string xml = EncodeXml(m);
  EXPECT_EQ(xml,
            " <Migration>\n   <id>7</id>\n   <up></up>\n   <down></down>\n"
            "   <lint>\n     <ignore>\n       <rule>drop-table</rule>\n"
            "       <reason>the app stopped reading it in 2.3</reason>\n"
            "     </ignore>\n   </lint>\n </Migration>");
  Migration from_json, from_xml;
  // ASSERT ends the test when decoding fails, so the comparisons below run only on records that
  // were read successfully.
  ASSERT_TRUE(DecodeJson(json, &from_json).ok());
  ASSERT_TRUE(DecodeXml(xml, &from_xml).ok());
  EXPECT_EQ(from_json, m);
  EXPECT_EQ(from_xml, m);
}

}  // namespace
}  // namespace quillfen
