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

}  // namespace quillfen::testing

#endif  // QUILLFEN_DOCUMENT_DOCUMENT_TEST_SUPPORT_H_
