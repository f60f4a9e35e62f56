// Checks of a decoded migration for what its file form can carry but no
// statement built from it may: text the database would cut short, index
// types that would become SQL of their own, sections that would run more
// than one schema operation.
#ifndef QUILLFEN_DOCUMENT_MIGRATION_CHECK_H_
#define QUILLFEN_DOCUMENT_MIGRATION_CHECK_H_

#include <string_view>

#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// True for the empty text (a plain index) and for one word of ASCII letters
// (unique, fulltext, spatial, ...): what may stand between CREATE and INDEX.
bool IsIndexType(std::string_view type);

// True for the empty text (the database's default) and for the words a
// foreign key's onDelete and onUpdate take: cascade, restrict, setnull,
// noaction.
bool IsReferentialAction(std::string_view word);

// Fails (kFile) with a reason naming the member, e.g.
//   member "up.sql" holds a NUL byte
//   member "up.addIndex[0].indexType" is not one word of ASCII letters: "a b"
//   member "up.createTable[0].columns[1].notNull" must be "true" or left
//   out: "yes"
// when any text of `m` holds a NUL byte (client libraries stop at it and
// would run only what stands before it), an index type is not IsIndexType,
// a column's notNull, unique, primaryKey or identity is neither empty nor
// "true", or a foreign key's onDelete or onUpdate is not
// IsReferentialAction.
Status CheckMigrationText(const Migration& m);

// Fails (kFile) when `section` holds more than one record that yields a
// statement (add-column and drop-column records without columns yield
// none): "the up section holds more than one schema operation (AddColumn,
// DropTable); a section may hold only one". `name` is "up", "down" or ""
// (then "the section ...").
Status CheckSingleOperation(const UpDown& section, std::string_view name);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_MIGRATION_CHECK_H_
