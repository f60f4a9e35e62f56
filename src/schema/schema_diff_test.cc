/*
 * Checks how two schemas are compared and how the result is printed. Both sides are built by hand
 * from a shared users table, so no database is needed, and the returned list is matched exactly,
 * order included. The last test skips the comparison and gives the formatter a hand-made
 * difference.
 */
#include "schema/schema_diff.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

SchemaTable Users() {
  SchemaTable t;
  t.name = "users";
  t.columns = {{"id", "integer NOT NULL"}, {"email", "text"}};
  t.constraints = {{"", "PRIMARY KEY (\"id\")"}, {"", "UNIQUE (\"email\")"}};
  return t;
}

TEST(CompareSchemasTest, SameSchemaWithColumnsInAnotherOrderHasNoDifference) {
  Schema a;
  a.tables = {Users()};
  Schema b = a;
  std::swap(b.tables[0].columns[0], b.tables[0].columns[1]);
  EXPECT_TRUE(CompareSchemas(a, b).empty());
}

TEST(CompareSchemasTest, EachObjectThatDiffersOnce) {
  Schema expected;
  expected.tables = {Users()};
  SchemaTable gone;
  gone.name = "gone";
  gone.columns = {{"a", "int"}, {"b", "int"}};
  expected.tables.push_back(gone);
  // The index idx_a belongs to table gone, which the other side lacks, so the result below has the
  // table's entry and none for this index.
  expected.indexes = {{"users", "idx_email", "", "(\"email\")"},
                      {"gone", "idx_a", "", "(\"a\")"}};
  expected.views = {{"v", "", "AS SELECT 1", {}}};

  Schema found;
  found.tables = {Users()};
  SchemaTable& u = found.tables[0];
  u.columns[1].definition = "varchar(30)";
  u.columns.push_back({"nick", "text"});
  // These constraints are unnamed on both sides. The two primary keys are still paired into one
  // difference, while the UNIQUE has no partner and comes out with nullopt as found.
  u.constraints = {{"", "PRIMARY KEY (\"id\", \"email\")"}};
  u.foreign_keys = {{"fk", "FOREIGN KEY (\"id\") REFERENCES \"x\" (\"id\")"}};
  found.indexes = {{"users", "idx_email", "UNIQUE ", "(\"email\")"}};
  found.views = {{"v", "", "AS SELECT 2", {}}};

  using D = SchemaDifference;
  EXPECT_EQ(CompareSchemas(expected, found),
            (std::vector<D>{
                {"table gone", "(a, b)", std::nullopt},
                {"column users.email", "text", "varchar(30)"},
                {"column users.nick", std::nullopt, "text"},
                {"primary key users", "PRIMARY KEY (\"id\")",
                 "PRIMARY KEY (\"id\", \"email\")"},
                {"constraint users.UNIQUE (\"email\")", "UNIQUE (\"email\")",
                 std::nullopt},
                {"foreign key users.fk", std::nullopt,
                 "FOREIGN KEY (\"id\") REFERENCES \"x\" (\"id\")"},
                {"index users.idx_email", "(\"email\")", "UNIQUE (\"email\")"},
                {"view v", "AS SELECT 1", "AS SELECT 2"},
            }));
}

TEST(CompareSchemasTest, LinesPadTheLabelsAndIndentContinuedLines) {
  // The labels are 13 and 14 characters long, so the shorter one gets an extra space after its
  // colon. The SELECT line keeps its own leading space on top of the shared indent.
  EXPECT_EQ(DifferenceLines({{"view v", "AS\n SELECT 1", std::nullopt}},
                            "before the up", "after the down", "  "),
            "  view v\n"
            "    before the up:  AS\n"
            "                     SELECT 1\n"
            "    after the down: (none)\n");
}

}  // namespace
}  // namespace quillfen
