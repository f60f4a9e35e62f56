/*
 * Checks the table writer at two levels: RenderTextTable against exact text, and TableOfDataTypes
 * against the built-in catalogue. The listing tests capture the output through Listing, split it
 * with Lines, and then take it apart with Widths for border lines and Cells for row lines. These
 * helpers rely on the fixed frame of a table: border, header, border, data rows, closing border.
 * Data therefore starts at line index 3 and stops one line before the end.
 */
#include "listing/datatype_listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "listing/text_table.h"

namespace quillfen {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The catalogue is built on the first call and shared by later ones, while the output stream is
// new each time, so one listing cannot leak text into the next.
std::string Listing(const std::string& dbname) {
  static const Catalogue catalogue;
  std::ostringstream out;
  TableOfDataTypes(dbname, catalogue, out);
  return out.str();
}

// Column widths read back from a border line "+---+---+".
std::vector<size_t> Widths(const std::string& border) {
  std::vector<size_t> widths;
  size_t start = 0;
  for (size_t i = 1; i < border.size(); ++i) {
    if (border[i] == '+') {
      // The distance between two "+" signs covers the separator itself and a blank on each side of
      // the cell, hence the 3. For "+---+" the signs are at 0 and 4, which gives width 1.
      widths.push_back(i - start - 3);
      start = i;
    }
  }
  return widths;
}

// The trimmed cells of a row line "| a | b | c |".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  // Dropping the leading "|" avoids an empty first cell. The closing "|" adds none either, because
  // getline finds nothing after it.
  std::istringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    size_t b = cell.find_first_not_of(' ');
    size_t e = cell.find_last_not_of(' ');
    // A cell of blanks alone has no first non-blank character; it becomes an empty string, which
    // Aliased reads as "no alias".
    cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
  }
  return cells;
}

using NameAlias = std::pair<std::string, std::string>;

// The rows of a listing whose alias cell is filled; checks every row's
// database cell on the way.
std::vector<NameAlias> Aliased(const std::string& dbname,
                               const std::string& display) {
  std::vector<std::string> lines = Lines(Listing(dbname));
  std::vector<NameAlias> aliased;
  for (size_t i = 3; i + 1 < lines.size(); ++i) {
    std::vector<std::string> cells = Cells(lines[i]);
    // A failed EXPECT does not stop the loop, so the indexing below still assumes three cells.
    EXPECT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1], display);
    if (!cells[2].empty()) aliased.emplace_back(cells[0], cells[2]);
  }
  return aliased;
}

TEST(TextTableTest, LayoutCentresHeadersAndPadsCells) {
  // Free space 3 around "AB" in width 5: one blank left, two right.
  EXPECT_EQ(RenderTextTable({"ab", "x"}, {{"hello", ""}, {"", "wide"}}),
            "+-------+------+\n"
            "|  AB   |  X   |\n"
            "+-------+------+\n"
            "| hello |      |\n"
            "|       | wide |\n"
            "+-------+------+\n");
}

TEST(TextTableTest, NoRowsAndMultiByteCells) {
  EXPECT_EQ(RenderTextTable({"h"}, {}), "+---+\n| H |\n+---+\n+---+\n");
  // "\xc3\xa9" is one character: the cell is 3 wide, not 5.
  EXPECT_EQ(RenderTextTable({"h"}, {{"\xc3\xa9t\xc3\xa9"}}),
            "+-----+\n|  H  |\n+-----+\n| \xc3\xa9t\xc3\xa9 |\n+-----+\n");
}

// The per-database row counts add up to the unfiltered one: 35 + 43 + 30 = 108. With no rows, the
// widths fall back to the header lengths 8, 21 and 5, as "postgres" shows: a name has to match in
// full, not as a prefix.
TEST(DataTypeListingTest, RowCountsAndWidthsPerSelection) {
  struct Case {
    const char* dbname;
    size_t rows;
    std::vector<size_t> widths;
  } cases[] = {
      {"", 108, {13, 21, 12}},         {"mysql", 35, {10, 21, 12}},
      {"MYSQL", 35, {10, 21, 12}},     {"MySql", 35, {10, 21, 12}},
      {"postgresql", 43, {13, 21, 5}}, {"sqlite3", 30, {9, 21, 7}},
      {"postgres", 0, {8, 21, 5}},     {"nothing", 0, {8, 21, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dbname);
    std::vector<std::string> lines = Lines(Listing(c.dbname));
    // The 4 extra lines are three borders and the header. This must be an ASSERT, since the checks
    // below index into the lines.
    ASSERT_EQ(lines.size(), c.rows + 4);
    EXPECT_EQ(Widths(lines[0]), c.widths);
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(lines[0], lines.back());
  }
}

TEST(DataTypeListingTest, EmptySelectionIsHeaderAndBordersOnly) {
  EXPECT_EQ(Listing("postgres"),
            "+----------+-----------------------+-------+\n"
            "| DATATYPE | SUPPORTED DATABASE(S) | ALIAS |\n"
            "+----------+-----------------------+-------+\n"
            "+----------+-----------------------+-------+\n");
}

TEST(DataTypeListingTest, MySqlLinesExactly) {
  std::vector<std::string> lines = Lines(Listing("mysql"));
  EXPECT_EQ(lines[0], "+------------+-----------------------+--------------+");
  // DATATYPE has 2 free blanks and gets one on each side; ALIAS has 7 and gets three left, four
  // right.
  EXPECT_EQ(lines[1], "|  DATATYPE  | SUPPORTED DATABASE(S) |    ALIAS     |");
  EXPECT_EQ(lines[3], "| BIT        | MySQL                 |              |");
  EXPECT_EQ(lines[34], "| STRING     | MySQL                 | VARCHAR(255) |");
}

TEST(DataTypeListingTest, AliasCellShowsCanonicalTypeOnlyForAliases) {
  EXPECT_EQ(Aliased("mysql", "MySQL"),
            (std::vector<NameAlias>{{"INT", "INTEGER"},
                                    {"DEC", "DECIMAL"},
                                    {"NUMERIC", "DECIMAL"},
                                    {"FIXED", "DECIMAL"},
                                    {"BOOL", "BOOLEAN"},
                                    {"STRING", "VARCHAR(255)"},
                                    {"JSONB", "JSON"},
                                    {"UUID", "CHAR(36)"}}));
  EXPECT_TRUE(Aliased("postgresql", "PostgreSQL").empty());
  // SQLite3: only INT, TEXT, BLOB, REAL and NUMERIC are canonical.
  std::vector<NameAlias> sqlite = Aliased("SQLite3", "SQLite3");
  // The 25 aliases and the 5 canonical types make up the 30 SQLite3 rows counted above.
  EXPECT_EQ(sqlite.size(), 25u);
  for (const NameAlias& row : sqlite) {
    EXPECT_NE(row.first, row.second);
  }
}

TEST(DataTypeListingTest, AllDatabasesKeepEachDatabaseTogether) {
  std::vector<std::string> lines = Lines(Listing(""));
  std::vector<std::string> order;
  for (size_t i = 3; i + 1 < lines.size(); ++i) {
    std::string db = Cells(lines[i])[1];
    // A name is recorded when it differs from the previous row's, so a database whose rows were
    // split by another's would appear twice and fail the comparison.
    if (order.empty() || order.back() != db) order.push_back(db);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"MySQL", "PostgreSQL", "SQLite3"}));
}

}  // namespace
}  // namespace quillfen
