// Reading one migration file for a run: the whole document, checked to carry
// a usable version.
#ifndef QUILLFEN_RUNNER_MIGRATION_FILE_H_
#define QUILLFEN_RUNNER_MIGRATION_FILE_H_

#include <string>
#include <string_view>

#include "common/status.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

// True for 1 to 15 decimal digits that are not all zeros: what fits the
// history table's version column and names a real migration.
bool IsValidVersion(std::string_view id);

// Reads and decodes the file at `path`: as JSON when MigrationOutputFormat is
// "json", otherwise as XML. Fails (kRuntime, [ERROR] line) when the file
// cannot be read, does not decode, or its ID is not a valid version; the
// message is "Invalid migration file <path>: <reason>".
Result<Migration> LoadMigrationFile(const Config& config,
                                    const std::string& path);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_FILE_H_
