// What each sub-action writes, in both file forms.
#include <gtest/gtest.h>

#include "document/codec.h"
#include "generator/generator_test_support.h"
#include "testing/testdata.h"

namespace quillfen {
namespace {

using testing::GeneratorFixture;

// The documents are testdata/generated/<stem>.json and .xml, which the
// end-to-end tests of the built binary compare with too. (drop_table
// without columns, refused now, once wrote drop_table_without_columns.*:
// such documents still run, see sql/sample_documents_test.cc.)
struct DocumentCase {
  // Labels the case in failure output only; the file is found through the stem.
  const char* name;
  std::vector<std::string> args;
  // The text offered as standard input. It matters only to sql; the table operations get an empty
  // string.
  const char* input;
  // One stem serves both forms, so a new case needs a .json and an .xml file under
  // testdata/generated.
  const char* stem;
};

// Besides the plain forms, the cases cover constraints carried into the reversal, text such as
// "it's: <new>" that holds characters special to XML, and lone commas among the columns.
const DocumentCase kCases[] = {
    {"create_table",
     {"add", "create_table", "users", "id:int", "name:varchar(100)"},
     "",
     "create_table"},
    {"create_table with constraints and defaults",
     {"add", "ct", "users", "id:int:pk", "email:varchar(255):notnull:unique",
      "balance:decimal(12,2):default=0",
      "created_at:timestamp:default=current_timestamp"},
     "",
     "create_table_constraints"},
    {"drop_table, the columns it creates again",
     {"add", "dt", "orders", "id:bigint:pk", "note:text:default=it's: <new>"},
     "",
     "drop_table"},
    {"drop_column, its constraints for the column added back",
     {"add", "dc", "users", "nick:varchar(30):notnull:default=n/a"},
     "",
     "drop_column_constraints"},
    {"add_column",
     {"add", "ac", "users", "age:int", "nick:varchar(30)"},
     "",
     "add_column"},
    {"drop_column, a name without type",
     {"add", "drop_column", "users", "age", "nick:varchar(30)"},
     "",
     "drop_column_name_only"},
    {"drop_column, a lone comma",
     {"add", "dc", "users", ","},
     "",
     "drop_column_lone_comma"},
    {"add_index, a lone comma skipped",
     {"add", "add_index", "users", "email:varchar(100)", ",", "name"},
     "",
     "add_index_lone_comma"},
    {"drop_index", {"add", "di", "users", "email"}, "", "drop_index"},
    {"rename_table", {"add", "rename_table", "a", "b"}, "", "rename_table"},
    {"sql, up text only",
     {"add", "s"},
     "CREATE TABLE t (a INT);\n",
     "sql_up_only"},
};

class GeneratorDocumentsTest : public GeneratorFixture {};

// Compares whole encoded documents, so a change in layout or field order fails here even if the
// content would still decode to the same migration.
TEST_F(GeneratorDocumentsTest, EachSubActionInBothForms) {
  for (const DocumentCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Generated once and encoded twice, so a mismatch in just one form points to that encoder or
    // its file, not to the generator.
    Migration m = Document(c.args, c.input);
    const std::string stem = std::string("generated/") + c.stem;
    EXPECT_EQ(EncodeJson(m), testing::Testdata(stem + ".json"));
    EXPECT_EQ(EncodeXml(m), testing::Testdata(stem + ".xml"));
  }
}

}  // namespace
}  // namespace quillfen
