/*
 * Runs DivideMySqlScript over a table of texts and compares the statement count and the two
 * end-of-text flags. Texts it must not divide expect nullopt instead, and for those the flags are
 * not looked at. Each text is its own trace label, so a failure shows which one broke.
 */
#include "sql/mysql_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen::sql {
namespace {

TEST(MySqlScriptTest, DividesAsTheServerDoesOrSaysItCannotTell) {
  // Negative, so it cannot be mistaken for a real count.
  constexpr int kUnsure = -1;
  struct Case {
    std::string sql;
    // Signed to hold kUnsure; cast to size_t only once that value is ruled out.
    int statements;  // kUnsure for nullopt
    bool terminated = false;
    bool line_comment = false;  // ends in one
  };
  // In "SELECT 1--1; SELECT 2" a digit follows "--", so it is no comment and the ";" counts: 2.
  // With "-- ;" the rest of the line is comment: 1. A comment closed by a newline leaves
  // line_comment false, and "terminated" stays true after it.
  const std::vector<Case> cases = {
      {"CREATE TABLE a (x INT)", 1},
      {"CREATE TABLE a (x INT);", 1, true},
      {"CREATE TABLE a (x INT);\n  -- the end\n", 1, true},
      {"CREATE TABLE a (x INT); # the end", 1, true, true},
      {"CREATE TABLE a (x INT) -- no end", 1, false, true},
      {"INSERT INTO t VALUES ('a;b', \"c;d\", 'it''s;'); SELECT `x;y` FROM t",
       2},
      {"/* a; b */ SELECT 1; SELECT 2 /* c; */", 2},
      {"SELECT 1--1; SELECT 2", 2},
      {"SELECT 1 -- ; SELECT 2", 1, false, true},
      {"SELECT 1 --\n; SELECT 2", 2},
      {"/*!40101 SET @x = 1 */; SELECT 2", 2},
      {"BEGIN; INSERT INTO t VALUES (1); COMMIT", 3},
      {"begin work; COMMIT;", 2, true},
      {"CREATE OR REPLACE VIEW v AS SELECT event FROM t", 1},
      {"CREATE TABLE event (procedure INT)", 1},
      {"ALTER TABLE t ADD trigger INT", 1},
      {"SET @a = 1; SET NAMES utf8mb4", 2},
      // Nothing to divide, or nothing sure.
      {"", kUnsure},
      {" -- only a comment\n", kUnsure},
      {"SELECT 1;; SELECT 2", kUnsure},
      {"SELECT 1; /* c */; SELECT 2", kUnsure},
      {"SELECT 'open", kUnsure},
      {"SELECT 1 /* open", kUnsure},
      {"SELECT 'a\\'b'", kUnsure},
      {"SELECT \"a\\\"", kUnsure},
      {"/*!40101 SET @x = 1; SET @y = 2 */", kUnsure},
      {"/*!50003 CALL p() */", kUnsure},
      {"/*!40101 SET @x = 1", kUnsure},
      // Statements that hold statements or may give several results.
      {"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", kUnsure},
      {"outer_block: BEGIN NOT ATOMIC SELECT 1; END", kUnsure},
      {"IF 1 THEN SELECT 1; END IF", kUnsure},
      {"CALL p()", kUnsure},
      {"EXECUTE s", kUnsure},
      {"SET STATEMENT max_statement_time = 1 FOR CALL p()", kUnsure},
      {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", kUnsure},
      {"CREATE DEFINER = 'root'@'%' TRIGGER tr BEFORE INSERT ON t FOR EACH "
       "ROW SET NEW.x = 1",
       kUnsure},
      {"ALTER EVENT e DO BEGIN SELECT 1; END", kUnsure},
      {"CREATE TABLE t (x INT); DELIMITER //", kUnsure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::optional<MySqlScript> script = DivideMySqlScript(c.sql);
    if (c.statements == kUnsure) {
      // The streamed count is read only when the check fails, which is when `script` holds a
      // value.
      EXPECT_FALSE(script.has_value()) << script->statements;
      continue;
    }
    // ASSERT leaves the test at once, as the lines below dereference `script`; the remaining cases
    // are then not run.
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->statements, static_cast<size_t>(c.statements));
    EXPECT_EQ(script->terminated, c.terminated);
    EXPECT_EQ(script->ends_in_line_comment, c.line_comment);
  }
}

}  // namespace
}  // namespace quillfen::sql
