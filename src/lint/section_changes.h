// A migration section read into changes: its operation records as the
// database's SqlWriter translates them, then its stored SQL.
#ifndef QUILLFEN_LINT_SECTION_CHANGES_H_
#define QUILLFEN_LINT_SECTION_CHANGES_H_

#include <cstddef>
#include <string_view>

#include "common/db_type.h"
#include "common/status.h"
#include "document/migration.h"
#include "lint/change.h"
#include "sql/sql_writer.h"

namespace quillfen::lint {

struct SectionChanges {
  Changes changes;
  // How many statements the section sends: the generated ones and those of
  // its stored SQL.
  std::size_t statements = 0;
};

// True when an index record asks to be built without blocking writes.
bool BuiltOnline(const AddIndex& record);

// True when migration `m` runs inside a transaction of its own: unless the
// run is told otherwise (`transactions` false: -noTransaction) or the
// migration says so (an SQL document's -- quillfen:transaction false).
bool RunsInTransaction(const Migration& m, bool transactions);

// The changes of `section` (named `name` in errors: "up" or "down") on
// `db_type`, each quoting the statement `writer` generates for it or the
// statement of the stored SQL. Fails as writer.Translate fails (an unknown
// type, more than one operation).
Result<SectionChanges> ExamineSection(const UpDown& section,
                                      std::string_view name, DbType db_type,
                                      const SqlWriter& writer);

// True when `section` holds no operation record and no stored SQL.
bool IsEmptySection(const UpDown& section);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_SECTION_CHANGES_H_
