// Shared by the document tests: the sample documents under testdata/.
#ifndef QUILLFEN_DOCUMENT_DOCUMENT_TEST_SUPPORT_H_
#define QUILLFEN_DOCUMENT_DOCUMENT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "document/migration.h"
#include "testing/testdata.h"

namespace quillfen::testing {

// The document of testdata/add_columns.{json,xml}: version 20150217103000,
// up adds name varchar(255) and age int to users, down drops them.
inline Migration AddColumnsMigration() {
  Migration m;
  m.ID = "20150217103000";
  m.Up.AddColumn.push_back(
      {"users", {{"name", "varchar(255)"}, {"age", "int"}}});
  m.Down.DropColumn.push_back({"users", {{"name", "varchar"}, {"age", "int"}}});
  return m;
}

// Every record type, every field, and text that needs escaping in both forms.
inline Migration FullMigration() {
  Migration m;
  m.ID = "20240101000000";
  std::string odd =
      "q\"u'o<t>e&s\\ tab\t lf\n cr\r sep\xE2\x80\xA8 \xC3\xA9 "
      "\xF0\x9F\x98\x80";
  m.Up.AddColumn.push_back({"t1", {{"a", "int"}, {odd, "varchar(9)"}}});
  m.Up.AddIndex.push_back({"t2", "UNIQUE", {{"b", ""}}});
  m.Up.CreateTable.push_back({"t3", {{"id", "int"}}});
  m.Up.CreateTable.push_back({"t4", {}});
  m.Up.Sql = "SELECT '<1>' & \"x\"\n";
  m.Down.DropColumn.push_back({"t1", {{"a", ""}}});
  m.Down.DropIndex.push_back({"t2", "", {{"b", ""}}});
  m.Down.DropTable.push_back({"t3"});
  m.Down.RenameTable.push_back({"old", odd});
  m.Down.Sql = "  spaced  ";
  // Every member that documents without them never hold.
  Column fk{"user_id", "bigint"};
  fk.Identity = "true";
  fk.Refs = {"users", odd, "cascade", "setnull", "app"};
  m.Up.AddColumn.push_back({"t5", {fk}, "app"});
  m.Up.AddIndex.push_back({"t6", "unique", {{"b", ""}}, "ux_" + odd, "app"});
  m.Up.AddCheck.push_back({"t7", "positive", "a > 0 AND b <> ';'", "app"});
  m.Up.AddForeignKey.push_back({"t7", {fk}});
  m.Up.ChangeColumn.push_back({"t7", {{"a", "text", "true", "", "", "x"}}});
  m.Down.DropCheck.push_back({"t7", "positive", "a > 0"});
  m.Down.DropForeignKey.push_back({"t7", {fk}, "app"});
  m.Down.RenameColumn.push_back({"t7", "a", odd, "app"});
  m.Down.DropTable.push_back({"t8", "app"});
  m.Down.RenameTable.push_back({"x", "y", "app"});
  return m;
}

}  // namespace quillfen::testing

#endif  // QUILLFEN_DOCUMENT_DOCUMENT_TEST_SUPPORT_H_
