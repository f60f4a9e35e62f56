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

// kRuntime, [ERROR] line: "Invalid migration file <path>: <reason>".
Status Invalid(const std::string& path, const std::string& reason);

// The section of `path` about to run in direction `updown` ("up" or
// "down"): fails as Invalid when it holds more than one schema operation
// (CheckSingleOperation).
Status CheckSectionToRun(const std::string& path, const UpDown& section,
                         const std::string& updown);

// Reads and decodes the file at `path`: as JSON when MigrationOutputFormat is
// "json", otherwise as XML. Fails (kRuntime, [ERROR] line) when the file
// cannot be read (or is no regular file), does not decode, its ID is not a
// valid version, or a text of it fails CheckMigrationText; the message is
// "Invalid migration file <path>: <reason>".
Result<Migration> LoadMigrationFile(const Config& config,
                                    const std::string& path);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_MIGRATION_FILE_H_
