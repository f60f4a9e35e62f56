// The MySQL and MariaDB builder on catalogue rows as the servers give
// them: what each server keeps as a default, keys made of several rows,
// views without the database's name.
#include <gtest/gtest.h>

#include "schema/catalogue.h"
#include "schema/dump_text.h"

namespace quillfen {
namespace {

// The two tables share one collation, tagged with "V" as the catalogue rows have it; a column with
// the same collation should show no COLLATE.
CatalogueRows Rows(const std::string& version) {
  CatalogueRows rows;
  rows.db_type = DbType::kMySQL;
  rows.server_version = version;
  rows.scope = "shop";
  rows.sets["tables"] = {{"t", "InnoDB", "Vlatin1_swedish_ci"},
                         {"schema_migrations", "InnoDB", "Vlatin1_swedish_ci"}};
  return rows;
}

// Cuts the first indented line out of the dump: the search stops at a line break and two blanks,
// and the 3 steps over them. It suits a single column only, as a second one would put a comma at
// the end of the line.
std::string Column(const CatalogueRows& rows) {
  const std::string text = DumpText(BuildSchema(rows, LeftOut{}));
  const size_t start = text.find("\n  ") + 3;
  return text.substr(start, text.find('\n', start) - start);
}

// Column b appears for both servers: MariaDB's V'x' and MySQL's Vx must end in the same DEFAULT
// 'x'. Likewise "VNULL" must give DEFAULT NULL where "N" gives no clause.
TEST(MySqlSchemaTest, ColumnsAsEachServerKeepsTheirDefaults) {
  struct Case {
    const char* server;
    // Holds seven fields; the loop puts the table's name before them and the position after them
    // to make the nine the builder reads.
    std::vector<std::string> row;  // column .. collation
    const char* column;
  } cases[] = {
      {"10.11.6-MariaDB",
       {"a", "int(11)", "YES", "VNULL", "", "", ""},
       "`a` int(11) DEFAULT NULL"},
      {"10.11.6-MariaDB",
       {"b", "varchar(3)", "YES", "V'x'", "", "", "latin1_swedish_ci"},
       "`b` varchar(3) DEFAULT 'x'"},
      {"10.11.6-MariaDB",
       {"c", "timestamp", "YES", "Vcurrent_timestamp()",
        "on update current_timestamp()", "", ""},
       "`c` timestamp NULL DEFAULT current_timestamp() ON UPDATE "
       "current_timestamp()"},
      {"10.11.6-MariaDB",
       {"d", "text", "YES", "VNULL", "", "", "utf8mb4_bin"},
       "`d` text COLLATE utf8mb4_bin DEFAULT NULL"},
      {"10.11.6-MariaDB",
       {"e", "int(11)", "NO", "N", "auto_increment", "", ""},
       "`e` int(11) NOT NULL AUTO_INCREMENT"},
      {"10.11.6-MariaDB",
       {"g", "int(11)", "YES", "N", "VIRTUAL GENERATED", "`a` * 2", ""},
       "`g` int(11) GENERATED ALWAYS AS (`a` * 2) VIRTUAL"},
      {"8.0.36",
       {"b", "varchar(3)", "YES", "Vx", "", "", ""},
       "`b` varchar(3) DEFAULT 'x'"},
      {"8.0.36",
       {"q", "varchar(5)", "YES", "Vit's \\", "", "", ""},
       "`q` varchar(5) DEFAULT 'it''s \\\\'"},
      {"8.0.36", {"n", "int", "YES", "V0", "", "", ""}, "`n` int DEFAULT 0"},
      {"8.0.36",
       {"f", "varchar(5)", "YES", "Vconcat(_utf8mb4'a')", "DEFAULT_GENERATED",
        "", ""},
       "`f` varchar(5) DEFAULT (concat(_utf8mb4'a'))"},
      {"8.0.36",
       {"t", "timestamp", "NO", "VCURRENT_TIMESTAMP",
        "DEFAULT_GENERATED on update CURRENT_TIMESTAMP", "", ""},
       "`t` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE "
       "CURRENT_TIMESTAMP"},
  };
  for (const Case& c : cases) {
    // Names the column in a failure message, since every case fails at the same EXPECT_EQ.
    SCOPED_TRACE(c.column);
    CatalogueRows rows = Rows(c.server);
    std::vector<std::string> row = {"t"};
    row.insert(row.end(), c.row.begin(), c.row.end());
    row.push_back("1");
    rows.sets["columns"] = {row};
    EXPECT_EQ(Column(rows), c.column);
  }
}

// Compares the whole dump, so the order of the statements is checked along with their text.
TEST(MySqlSchemaTest, KeysIndexesChecksAndViewsFromTheirRows) {
  CatalogueRows rows = Rows("10.11.6-MariaDB");
  // b comes before a here although its position is 2, so the expected order can come only from the
  // position field. The row of schema_migrations must vanish together with its table.
  rows.sets["columns"] = {
      {"t", "b", "int(11)", "YES", "VNULL", "", "", "", "2"},
      {"t", "a", "int(11)", "NO", "N", "", "", "", "1"},
      {"schema_migrations", "version", "varchar(15)", "NO", "N", "", "", "",
       "1"}};
  // The primary key's columns are given in reverse as well. Index u has both a prefix length and a
  // descending order, and comes before ft although the dump must list ft first.
  rows.sets["indexes"] = {
      {"t", "PRIMARY", "0", "2", "b", "", "A", "BTREE"},
      {"t", "PRIMARY", "0", "1", "a", "", "A", "BTREE"},
      {"t", "u", "0", "1", "b", "10", "D", "BTREE"},
      {"t", "ft", "1", "1", "b", "", "", "FULLTEXT"},
      {"schema_migrations", "PRIMARY", "0", "1", "version", "", "A", "BTREE"}};
  rows.sets["checks"] = {{"t", "positive", "`a` > 0"}};
  // Both rows belong to one key, again in reverse: a must stay paired with x and b with y. The two
  // actions differ, so exchanging them would show, and the database other is not the scope, so its
  // name must remain.
  rows.sets["foreign_keys"] = {
      {"t", "fk", "b", "other", "p", "y", "2", "RESTRICT", "CASCADE"},
      {"t", "fk", "a", "other", "p", "x", "1", "RESTRICT", "CASCADE"}};
  // The query names the scope's database three times, and each mention must be gone from the dump.
  rows.sets["views"] = {{"v", "select `shop`.`t`.`a` AS `a` from `shop`.`t`",
                         "CASCADED", "INVOKER", "MERGE"}};
  // Leaving out schema_migrations has to drop its column and primary key rows too, without leaving
  // an empty table behind.
  EXPECT_EQ(DumpText(BuildSchema(rows, LeftOut{{"schema_migrations"}})),
            "CREATE TABLE `t` (\n"
            "  `a` int(11) NOT NULL,\n"
            "  `b` int(11) DEFAULT NULL,\n"
            "  PRIMARY KEY (`a`,`b`),\n"
            "  CONSTRAINT `positive` CHECK (`a` > 0)\n"
            ") ENGINE=InnoDB COLLATE=latin1_swedish_ci;\n"
            "\n"
            "CREATE FULLTEXT INDEX `ft` ON `t` (`b`);\n"
            "\n"
            "CREATE UNIQUE INDEX `u` ON `t` (`b`(10) DESC);\n"
            "\n"
            "ALTER TABLE `t` ADD CONSTRAINT `fk` FOREIGN KEY (`a`,`b`) "
            "REFERENCES `other`.`p` (`x`,`y`) ON DELETE CASCADE ON UPDATE "
            "RESTRICT;\n"
            "\n"
            "CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW `v` AS select "
            "`t`.`a` AS `a` from `t` WITH CASCADED CHECK OPTION;\n");
}

}  // namespace
}  // namespace quillfen
