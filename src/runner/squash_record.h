// What a squash leaves beside the baseline it wrote: the migration files it
// replaced, moved to <migration directory>squashed/<version>/, and there
// squash.json, which names the baseline (its file name and checksum, as
// MigrationFiles::Checksum gives it), the checksum of the original file of
// the same version that it replaced, and every version it replaced:
//
//   {
//     "baseline": "20150219120000.json.qlfen",
//     "baseline_sha256": "9f86d0...",
//     "replaces_sha256": "2c26b4...",
//     "versions": ["20150217103000", "20150218090000", "20150219120000"]
//   }
//
// A database that applied the originals has the baseline's version recorded
// with the original's checksum: the record lets the baseline count as that
// file (applied, not modified) as long as its bytes are the ones the squash
// wrote, and tells which versions the baseline stands for.
#ifndef QUILLFEN_RUNNER_SQUASH_RECORD_H_
#define QUILLFEN_RUNNER_SQUASH_RECORD_H_

#include <map>
#include <string>
#include <vector>

#include "common/status.h"

namespace quillfen {

struct SquashRecord {
  std::string baseline;               // the baseline's file name
  std::string baseline_sha256;        // of the baseline's bytes
  std::string replaces_sha256;        // of the original file it replaced
  std::vector<std::string> versions;  // replaced, ascending; the last is the
                                      // baseline's own
  bool operator==(const SquashRecord&) const = default;
};

// "<directory>squashed/" and "<directory>squashed/<version>/", where
// `directory` is MigrationDirectory (ending in "/").
std::string SquashedDirectory(const std::string& directory);
std::string SquashDirectory(const std::string& directory,
                            const std::string& version);
// The record's file in a squash directory.
std::string SquashRecordPath(const std::string& squash_directory);

// The record as squash.json holds it (the form above, with a final line
// end).
std::string SquashRecordJson(const SquashRecord& record);
// Reads squash.json text; fails (kFile) when it is not that form, naming
// `path`.
Result<SquashRecord> ParseSquashRecord(const std::string& path,
                                       const std::string& text);

// Every squash record under `directory` (MigrationDirectory), by the
// baseline's version (its last version). None when there is no squashed/
// directory. A record whose squash directory does not hold the original it
// names (a file of the baseline's name whose checksum is replaces_sha256)
// is left out. Fails (kFile) on a record that cannot be read or parsed.
Result<std::map<std::string, SquashRecord>> ReadSquashRecords(
    const std::string& directory);

// `checksums` (version to the checksum recorded with it) as the files
// stand: where a baseline's version is recorded with the checksum of the
// original it replaced, the baseline's checksum instead.
void CountBaselinesAsReplaced(
    const std::map<std::string, SquashRecord>& records,
    std::map<std::string, std::string>& checksums);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_SQUASH_RECORD_H_
