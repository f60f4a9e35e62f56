// The direct JSON reader must read what quillfen writes, and whatever it
// accepts it must read to the record the tree reader gives.
#include <gtest/gtest.h>

#include <string>

#include "document/codec.h"
#include "document/document_test_support.h"
#include "document/json_readers.h"

namespace quillfen {
namespace {

using testing::FullMigration;
using testing::Testdata;

// A false `direct` only means the direct reader gives up; the tree reader may still accept the
// text.
struct Case {
  std::string text;
  bool direct;  // whether the direct reader takes it
};

std::vector<Case> MigrationCases() {
  return {
      // What quillfen writes.
      {Testdata("add_columns.json"), true},
      {EncodeJson(FullMigration()), true},
      {EncodeJson(Migration{}), true},
      // Hand edits the direct reader still takes.
      {R"({"ID":"7","Up":{"CreateTable":[{"TABLENAME":"t","Columns":[
          {"FieldName":"a","DataType":"int"}]}]}})",
       true},
      {R"({"id":"1","ID":"2","up":null,"down":{"addColumn":[null,{}]}})", true},
      {R"({"up":{"sql":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00"}})", true},
      {"\t\r\n {\"id\" : \"1\" } \n", true},
      {R"({"up":{"dropTable":[]},"down":{}})", true},
      // Left to the tree reader: it either reads them differently...
      {R"({"id":"1","ID":"2","id":"3"})", false},
      {R"({"up":{"sql":"a"},"up":{"sql":"b"}})", false},
      {R"({"extra":1,"id":"1"})", false},
      // ...or refuses them: keys a migration document does not define.
      {R"({"id":"1","extra":[true,{"x":[null,"s"]},false]})", false},
      {R"({"up":{"createTables":[]}})", false},
      {R"({"down":{"dropTable":[{"tableName":"t","if":null}]}})", false},
      {R"({"i\u0064":"1"})", false},
      {std::string(100, '[') + std::string(100, ']'), false},
      {R"({"x":)" + std::string(100, '[') + std::string(100, ']') + "}", false},
      {"\xEF\xBB\xBF{\"id\":\"1\"}", false},
      // ...or fails them.
      {R"({"id":20150217103000})", false},
      {R"({"up":[]})", false},
      {R"({"up":{"addColumn":[{}, 1]}})", false},
      {R"({"id":"1",})", false},
      {R"({"id":"1"} x)", false},
      {R"({"id":"1")", false},
      {R"({"id":nul})", false},
      {R"({"id":"\x"})", false},
      {R"({"id":"\u12"})", false},
      {R"({"id":"\ud83d"})", false},
      {R"({"id":"\ud83dx"})", false},
      {R"({"id":"\ude00"})", false},
      {"{\"id\":\"a\tb\"}", false},
      {"{\"id\":\"\xC0\x80\"}", false},
      {"{\"id\":\"\xE0\x9F\xBF\"}", false},
      {"{\"id\":\"\xED\xA0\x80\"}", false},
      {"{\"id\":\"\xF4\x90\x80\x80\"}", false},
      {"{\"id\":\"\xC3\"}", false},
      {"{\"id\":\"\xF0\x9F\x98\"}", false},
      {"{\"\xFF\":\"1\"}", false},
      {"[]", false},
      {"", false},
      {std::string("{\"id\":\"1\"}\0", 11), false},
  };
}

TEST(JsonDirectReaderTest, AgreesWithTheTreeReader) {
  for (const Case& c : MigrationCases()) {
    SCOPED_TRACE(c.text);
    // `tree` is filled more than once per case, which works because the tree reader resets its
    // output before parsing.
    Migration direct, tree;
    const bool took = DecodeJsonDirect(c.text, &direct);
    EXPECT_EQ(took, c.direct);
    if (took) {
      ASSERT_TRUE(DecodeJsonTree(c.text, &tree).ok());
      EXPECT_EQ(direct, tree);
    }
    // Whichever reader took it, DecodeJson says what the tree reader says.
    Migration decoded;
    Status s = DecodeJson(c.text, &decoded);
    // Messages are compared for every case, but records only on success, since a failed read may
    // leave a record partly filled.
    Status want = DecodeJsonTree(c.text, &tree);
    EXPECT_EQ(s.message(), want.message());
    if (want.ok()) {
      EXPECT_EQ(decoded, tree);
    }
  }
}

TEST(JsonDirectReaderTest, ReadsConfiguration) {
  const std::string files[] = {
      Testdata("default_config.json"),
      EncodeJson(Config{"a", "r", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                        "k", "l", "m", "n", "s", "p", "q", "o\n<&>"}),
      R"({"dbname":"shop","DBPORT":"5432","unknown":{"a":[]}})",
      R"({"extra":[true,{"x":[null,"s\u0041"]},false],"DbName":"1"})",
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    Config direct, tree;
    ASSERT_TRUE(DecodeJsonDirect(text, &direct));
    ASSERT_TRUE(DecodeJsonTree(text, &tree).ok());
    EXPECT_EQ(direct, tree);
  }
}

}  // namespace
}  // namespace quillfen
