// The "show" action: a migration's own statements, as a database would get
// them, without a database.
#ifndef QUILLFEN_RUNNER_SHOW_H_
#define QUILLFEN_RUNNER_SHOW_H_

#include <string>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "document/migration_file.h"
#include "sql/sql_writer.h"

namespace quillfen {

// Prints, for each file the words name (any form up accepts; ascending),
// its up and then its down statements as `writer` writes them: the
// generated statements and the stored SQL, each ended with ";" (stored SQL
// that ends with one keeps it), under comment lines naming the file and
// the section:
//   -- ./20150217103000.json.qlfen
//   -- up
//   CREATE TABLE `users` (`id` INTEGER);
//   -- down
//   DROP TABLE `users`;
// A blank line separates the files; an empty section shows "-- (nothing)".
// No transaction or history statement is shown. Fails (kUsage) without
// words, (kFile) naming the path of a version that has no file, (kFile,
// as InvalidMigrationFile) for a name longer than the writer's database
// allows (SqlWriter::CheckNames), and as MigrationFiles::Load and
// SqlWriter::Translate fail; nothing is printed then.
Status ShowMigrations(const MigrationFiles& files, const SqlWriter& writer,
                      const std::vector<std::string>& words, Console& console);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_SHOW_H_
