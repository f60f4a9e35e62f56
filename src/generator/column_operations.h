// Builders for column additions, column drops and index changes.
#ifndef QUILLFEN_GENERATOR_COLUMN_OPERATIONS_H_
#define QUILLFEN_GENERATOR_COLUMN_OPERATIONS_H_

#include <string>
#include <vector>

#include "common/status.h"
#include "document/migration.h"
#include "generator/build_context.h"

namespace quillfen {

// Appends to `mm` an AddColumn for `tableName` with `fieldArray` parsed by
// fieldAndDataType (trimmed in place): strictly when ctx.lSubAction is
// "add_column" or "ac", leniently otherwise (the down section of a column
// drop). With direct-SQL storage `mm.Sql` receives the statement instead.
// On failure (the parser's error or the translation's) `mm` is untouched.
Status fnAddColumn(const BuildContext& ctx, UpDown& mm,
                   const std::string& tableName,
                   std::vector<std::string>& fieldArray);

// Appends to `mm` a DropColumn for `tableName`. Each argument is trimmed in
// place; one matching the column pattern gives its field name and its type
// without size or modifiers (not validated), any other non-empty text a
// name-only column, an empty one nothing. With direct-SQL storage `mm.Sql`
// receives the statement instead; only that translation can fail.
Status fnDropColumn(const BuildContext& ctx, UpDown& mm,
                    const std::string& tableName,
                    std::vector<std::string>& fieldArray);

// Builds an AddIndex for `mUp` and a DropIndex for `mDown` on `tableName`,
// both with the same columns, taken from `fieldArray` as fnDropColumn takes
// them (empty arguments skipped), and no index type. With direct-SQL storage
// each section's Sql receives its statement instead. Fails (kBadColumn)
// when an argument carries column modifiers, or when the index name a run
// would derive (the configured database's quote, IndexPrefix and
// IndexSuffix; with direct-SQL storage the bare names stored) is longer
// than sql::kMaxIndexName:
//   The index name "<name>" would be <n> bytes long; index names may
//   have at most 63 (PostgreSQL would cut it short, MySQL refuses it). ...
// and with the translation's error.
Status fnAddIndex(const BuildContext& ctx, UpDown& mUp, UpDown& mDown,
                  const std::string& tableName,
                  std::vector<std::string>& fieldArray);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_COLUMN_OPERATIONS_H_
