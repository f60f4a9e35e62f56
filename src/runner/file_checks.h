// What up, down and redo refuse before they change anything: applied
// migration files whose bytes no longer match their recorded checksums,
// recorded versions a down pass would reverse that have no file, and (with
// -strictOrder) pending files older than the newest applied version.
#ifndef QUILLFEN_RUNNER_FILE_CHECKS_H_
#define QUILLFEN_RUNNER_FILE_CHECKS_H_

#include <string>
#include <vector>

#include "common/status.h"

namespace quillfen {

struct NamedFile {
  std::string version;
  std::string path;
};

// kRefused: the first line says how many applied files were modified, a
// line per file ("  <version>  <path>") follows, then that nothing was
// run and the ways out (undo the edit and make a new migration; "quillfen
// repair" after a reviewed edit; -allowModified).
Status ModifiedFilesError(const std::vector<NamedFile>& files);

// kRefused: the recorded versions in `missing`, among the `newest` newest
// that "down <count>" or redo (`action`) would reverse, have no migration
// file; a line each, that nothing was run, and the ways out (restore the
// file; "quillfen unmark" after undoing it by hand; name the versions).
Status MissingNewestError(const std::vector<std::string>& missing,
                          size_t newest, int count, const std::string& action);

// kRefused: the pending `files` older than `newest`, a line each, that
// nothing was applied, and the ways out.
Status OutOfOrderError(const std::vector<NamedFile>& files,
                       const std::string& newest);

// The [INFO] line of a checksum table `table` made beside an existing
// history table: versions applied before it are unverified until repair.
std::string ChecksumTableCreatedLine(const std::string& table);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_FILE_CHECKS_H_
