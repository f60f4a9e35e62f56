// The sample documents under testdata/ translate to the statements recorded
// in testdata/sample_statements.txt, on every database, with names bare (as
// direct-SQL storage writes them) and quoted with an index prefix and suffix
// (as a run writes them). Documents written by earlier versions must keep
// giving exactly these statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/codec.h"
#include "sql/sql_writer.h"
#include "testing/testdata.h"

namespace quillfen {
namespace {

const char* const kSamples[] = {
    "add_columns.json",
    "add_columns.xml",
    "generated/add_column.json",
    "generated/add_column.xml",
    "generated/add_index_lone_comma.json",
    "generated/add_index_lone_comma.xml",
    "generated/create_table.json",
    "generated/create_table.xml",
    "generated/drop_column_lone_comma.json",
    "generated/drop_column_lone_comma.xml",
    "generated/drop_column_name_only.json",
    "generated/drop_column_name_only.xml",
    "generated/drop_index.json",
    "generated/drop_index.xml",
    "generated/drop_table_without_columns.json",
    "generated/drop_table_without_columns.xml",
    "generated/rename_table.json",
    "generated/rename_table.xml",
    "generated/sql_up_only.json",
    "generated/sql_up_only.xml",
    // Written by this version: columns with constraints and defaults.
    "generated/create_table_constraints.json",
    "generated/create_table_constraints.xml",
    "generated/drop_table.json",
    "generated/drop_table.xml",
    "generated/drop_column_constraints.json",
    "generated/drop_column_constraints.xml",
};

// One line per section and writer: "<file> <section> <writer>: " and the
// statements joined with " ; ", or "error: <message>".
std::string Section(const std::string& head, const SqlWriter& writer,
                    const UpDown& section) {
  Result<std::vector<std::string>> r = writer.ReturnQuery(section);
  std::string line = head + ": ";
  if (!r.ok()) return line + "error: " + r.status().message() + "\n";
  for (size_t i = 0; i < r->size(); ++i) {
    if (i > 0) line += " ; ";
    line += (*r)[i];
  }
  return line + "\n";
}

TEST(SampleDocumentsTest, TranslateAsRecorded) {
  const Catalogue catalogue;
  struct Writer {
    const char* name;
    std::unique_ptr<SqlWriter> writer;
  };
  std::vector<Writer> writers;
  for (DbType db : {DbType::kMySQL, DbType::kPostgres, DbType::kSQLite}) {
    const std::string quote(FactsOf(db).quote);
    const char* name = db == DbType::kMySQL      ? "mysql"
                       : db == DbType::kPostgres ? "postgres"
                                                 : "sqlite3";
    writers.push_back({name, NewSqlWriter(db, catalogue, SqlNames{})});
    writers.push_back({name, NewSqlWriter(db, catalogue,
                                          SqlNames{quote, "idx", "key",
                                                   "schema_migrations"})});
  }
  std::string got;
  for (const char* file : kSamples) {
    const std::string text = testing::Testdata(file);
    Migration m;
    const std::string name(file);
    Status s =
        name.ends_with(".json") ? DecodeJson(text, &m) : DecodeXml(text, &m);
    ASSERT_TRUE(s.ok()) << file << ": " << s.message();
    for (const Writer& w : writers) {
      const std::string quoted =
          w.writer->names().quote.empty() ? " bare" : " quoted";
      got += Section(name + " up " + w.name + quoted, *w.writer, m.Up);
      got += Section(name + " down " + w.name + quoted, *w.writer, m.Down);
    }
  }
  EXPECT_EQ(got, testing::Testdata("sample_statements.txt"));
}

}  // namespace
}  // namespace quillfen
