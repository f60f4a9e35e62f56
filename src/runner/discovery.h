// Finding migration files: every file of the migration directory, or the
// files of versions named on the command line. Nothing here opens or parses
// a file, and nothing prints.
//
// A migration file's name is MigrationFilePrefix, the version, and the
// migration suffix "." MigrationOutputFormat "." MigrationFileExtension. A path
// is MigrationDirectory followed directly by the name (the directory setting
// ends with "/"). Names are compared exactly; lists are sorted by bytes.
#ifndef QUILLFEN_RUNNER_DISCOVERY_H_
#define QUILLFEN_RUNNER_DISCOVERY_H_

#include <string>
#include <vector>

#include "common/status.h"
#include "document/config.h"

namespace quillfen {

// "." MigrationOutputFormat "." MigrationFileExtension.
std::string MigrationSuffix(const Config& config);

// Paths of the directory's migration files: entries that are not directories,
// end with the suffix and begin with the prefix (an empty prefix matches
// all). Descending byte order when `updown` is "down", ascending otherwise.
// Fails (kRuntime, [ERROR] line "Cannot read the migration directory: list
// <dir>: <reason>") when the directory cannot be listed.
Result<std::vector<std::string>> migrationFiles(const Config& config,
                                                const std::string& updown);

// Resolves each word to a path: commas and blanks removed, the suffix added
// unless present, the prefix added unless present, the directory put in
// front. Returns the paths in ascending byte order (duplicates kept). Fails
// at the first path that does not exist (kRuntime, [ERROR] line
// "coudn't able to read file: <path>").
Result<std::vector<std::string>> checkMigrationFilesExists(
    const Config& config, const std::vector<std::string>& verFiles);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_DISCOVERY_H_
