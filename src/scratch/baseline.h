// The baseline migration a squash writes: one document whose up makes a
// whole schema and whose down drops it again.
#ifndef QUILLFEN_SCRATCH_BASELINE_H_
#define QUILLFEN_SCRATCH_BASELINE_H_

#include <optional>
#include <string>

#include "document/migration.h"
#include "schema/schema.h"

namespace quillfen {

// Version `version`, up: the schema's dump (DumpText) as the up section's
// SQL, down: DropText as the down section's SQL. For the schema's own
// database only.
Migration SqlBaseline(const std::string& version, const Schema& schema);

// The same in neutral records, which every database runs: where the
// schema is one table, and nothing else, that a create-table record can
// express (each column's type a type of the document's, with NOT NULL,
// DEFAULT, UNIQUE and PRIMARY KEY clauses only; one primary key, unique
// constraints of one column, on MySQL unique indexes of one column named
// after it). Nullopt otherwise.
// Whether the record really makes that table is for the squash's proof to
// show.
std::optional<Migration> NeutralBaseline(const std::string& version,
                                         const Schema& schema);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_BASELINE_H_
