// The status action's JSON form: one object for tools to read. Its keys
// stay as they are; new states and keys may be added.
#ifndef QUILLFEN_RUNNER_STATUS_JSON_H_
#define QUILLFEN_RUNNER_STATUS_JSON_H_

#include <string>
#include <vector>

#include "common/db_type.h"
#include "runner/status_listing.h"

namespace quillfen {

// What the status action found.
struct StatusReport {
  DbType db_type = DbType::kMySQL;
  std::string history_table;
  bool history_table_exists = false;
  // False before the checksum table exists: every applied file is
  // unverified then.
  bool checksum_table_exists = false;
  std::vector<MigrationState> states;  // MigrationStates order
};

// The report as one JSON object, indented by two blanks, with a line end:
//   {"database_type": "sqlite3", "history_table": "schema_migrations",
//    "history_table_exists": true,
//    "checksum_table": "schema_migrations_checksums",
//    "checksum_table_exists": true,
//    "applied": [ENTRY...], "pending": [ENTRY...],
//    "missing_file": [ENTRY...],
//    "counts": {"applied": N, "pending": N, "missing_file": N,
//               "modified": N, "applied_unverified": N,
//               "pending_out_of_order": N}}
// where ENTRY is {"version": "...", "file": "<path>" or null for a
// missing file, "state": StateName}, in version order within each array.
// "applied" holds every applied file (its state "applied", "modified" or
// "applied_unverified"), "pending" every pending one ("pending" or
// "pending_out_of_order"); the first three counts are the arrays' lengths,
// the others count the entries in those states.
// Bytes of a path that are not UTF-8 become U+FFFD.
std::string StatusJson(const StatusReport& report);

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_STATUS_JSON_H_
