// Builders for table creation and table drop, each filling one section.
#ifndef QUILLFEN_GENERATOR_TABLE_OPERATIONS_H_
#define QUILLFEN_GENERATOR_TABLE_OPERATIONS_H_

#include <string>
#include <vector>

#include "common/status.h"
#include "document/migration.h"
#include "generator/build_context.h"

namespace quillfen {

// Columns named by the AutoAddColumns setting: its white-space separated
// pieces that match the column pattern as they stand (no trimming, so "id:int,"
// is skipped), each as its name and its type (a size is dropped, the type is
// not looked up) with the members its modifiers set. A piece whose field name
// equals, case-sensitively, that of one of `provided` is skipped. Fails
// (kBadColumn) with ApplyColumnModifiers' error, after "AutoAddColumns: ",
// for a matching piece with a wrong modifier.
Result<std::vector<Column>> DefaultColumns(const std::string& autoAddColumns,
                                           const std::vector<Column>& provided);

// Appends to `mm` a CreateTable for `tableName` whose columns are the default
// columns in setting order, then `fieldArray` parsed strictly (trimmed in
// place). With direct-SQL storage `mm.Sql` receives the creation statement
// instead. On failure (the column parser's error, DefaultColumns', or the
// translation's) `mm` is untouched.
Status fnCreateTable(const BuildContext& ctx, UpDown& mm,
                     const std::string& tableName,
                     std::vector<std::string>& fieldArray);

// Appends to `mm` a DropTable for `tableName`, or with direct-SQL storage
// stores the drop statement in `mm.Sql`. Fails only when the translation does.
Status fnDropTable(const BuildContext& ctx, UpDown& mm,
                   const std::string& tableName);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_TABLE_OPERATIONS_H_
