// The schema of a database a session is connected to, and the schema file
// that holds its dump.
#ifndef QUILLFEN_SCRATCH_TARGET_SCHEMA_H_
#define QUILLFEN_SCRATCH_TARGET_SCHEMA_H_

#include <string>

#include "common/db_type.h"
#include "common/status.h"
#include "schema/schema.h"
#include "session/mig_interface.h"

namespace quillfen {

// The schema `db` is connected to (ReadSchema), without the history,
// checksum and lock tables of its settings. Fails (kDatabase) before Init
// and with the database's error.
Result<Schema> ReadTargetSchema(MigInterface& db, DbType db_type);

// DumpText(schema) written to `path` whole or not at all (WriteFileAtomic,
// replacing a file that is there). Fails (kFile) naming the path.
Status WriteSchemaFile(const std::string& path, const Schema& schema);

// "3 tables, 2 indexes, 1 view, 1 sequence": what the schema holds, kinds
// it has none of left out ("no tables" for an empty one).
std::string SchemaSummary(const Schema& schema);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_TARGET_SCHEMA_H_
