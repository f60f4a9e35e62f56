// Builders for the changes made to an existing table's columns and
// constraints: a column renamed or changed, a foreign key, a check. Each
// fills both sections at once, the down section with the reversal; the
// generator passes them swapped for the drop_ sub-actions.
#ifndef QUILLFEN_GENERATOR_CHANGE_OPERATIONS_H_
#define QUILLFEN_GENERATOR_CHANGE_OPERATIONS_H_

#include <string>
#include <vector>

#include "common/status.h"
#include "document/migration.h"
#include "generator/build_context.h"

namespace quillfen {

// `fields` are OLD NEW: a RenameColumn from OLD to NEW in `mUp`, back in
// `mDown`. Fails (kUsage) when one is missing or there are more, and
// (kBadColumn) for a name that is not 1 to 63 letters, digits, _ or $.
Status fnRenameColumn(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                      const std::string& tableName,
                      const std::vector<std::string>& fields);

// `fields` are NAME:TYPE[:modifiers] FROM NAME:OLDTYPE[:modifiers], both
// parsed strictly: a ChangeColumn to the first in `mUp`, to the second in
// `mDown`. Only notnull and default= may modify them. Fails (kUsage) for
// another shape, (kBadColumn) for a column the parser refuses, another
// modifier, or two names.
Status fnChangeColumn(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                      const std::string& tableName,
                      std::vector<std::string>& fields);

// `fields` are COLUMN [SCHEMA.]TABLE(COLUMN) [ondelete=ACTION]
// [onupdate=ACTION]: an AddForeignKey in `mUp` and the DropForeignKey of
// the same key in `mDown`. Fails (kUsage) for missing operands,
// (kBadColumn) as the column modifiers references=, ondelete= and
// onupdate= fail.
Status fnAddForeignKey(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                       const std::string& tableName,
                       const std::vector<std::string>& fields);

// `fields` are NAME EXPRESSION...: an AddCheck named NAME in `mUp`, whose
// expression is the rest joined with blanks, and its DropCheck in `mDown`.
// Fails (kUsage) for missing operands, (kBadColumn) for a name that is not
// 1 to 63 letters, digits, _ or $, or an expression that is not one
// expression (sql::CheckExpression).
Status fnAddCheck(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                  const std::string& tableName,
                  const std::vector<std::string>& fields);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_CHANGE_OPERATIONS_H_
