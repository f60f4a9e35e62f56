// The names a pass would send, measured before it sends anything: a name
// longer than the database keeps (sql::NameLimitOf) found in the tenth
// migration must not leave nine of them applied, nor be cut short.
#ifndef QUILLFEN_RUNNER_PASS_NAMES_H_
#define QUILLFEN_RUNNER_PASS_NAMES_H_

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/direction.h"
#include "common/status.h"
#include "document/migration_file.h"
#include "runner/migration_batch.h"
#include "sql/sql_writer.h"

namespace quillfen {

// What a pass is about to do, as far as the files' names tell.
struct PassNames {
  // The pass's files in handling order, and its direction.
  const std::vector<std::string>& paths;
  Direction direction;
  // The versions recorded before the pass.
  const std::unordered_set<std::string>& recorded;
  // Down: how many recorded files it reverses at most (nullopt: all).
  std::optional<int> reverse_limit;
  // A redo's down pass: the directory's files, whose pending ones the up
  // pass after it applies, together with those the down pass reverses.
  const std::vector<std::string>* redo_listed = nullptr;
};

// Checks the names (SqlWriter::CheckNames) of every section that `pass`
// would run: up, the files whose version is not recorded; down, the
// recorded ones, newest first, at most reverse_limit of them; for a redo's
// down pass also the up sections its up pass would run. A file's version
// is the one its name gives (its id where the name gives none). OK at once
// where the database has no limit (SQLite). A file that cannot be read or
// decoded is passed over (and, where its name gives no version, so are the
// files after it), left for the pass to report at its turn. Files found in
// `read` are decoded from the bytes there. Fails as InvalidMigrationFile
// naming the first file (in path order) that holds a name too long, its
// section and the name.
Status CheckPassNames(const MigrationFiles& files, const SqlWriter& writer,
                      const PassNames& pass, const ReadFiles& read);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_PASS_NAMES_H_
