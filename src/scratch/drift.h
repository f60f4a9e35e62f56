// Drift: the target's schema against the one its applied migrations make,
// replayed on a scratch database.
#ifndef QUILLFEN_SCRATCH_DRIFT_H_
#define QUILLFEN_SCRATCH_DRIFT_H_

#include <string>
#include <vector>

#include "common/db_type.h"
#include "common/status.h"
#include "document/migration_file.h"
#include "schema/schema.h"
#include "schema/schema_diff.h"
#include "scratch/scratch_server.h"
#include "session/mig_interface.h"

namespace quillfen {

struct DriftReport {
  DbType db_type = DbType::kMySQL;
  // Expected: what the migrations make; found: what the target has.
  std::vector<SchemaDifference> differences;
  Schema expected;
  // The files replayed (those whose version the target has recorded), in
  // version order.
  std::vector<std::string> replayed;
  // The versions of files the target has not applied, left out of the
  // comparison (a pending migration is no drift).
  std::vector<std::string> pending;
  // Versions the target has recorded that no file carries and no squash
  // baseline stands for: what they made is not expected.
  std::vector<std::string> missing_files;
  bool history_table_exists = false;
};

// Reads the target's history through `target` (connected; only read), its
// migration files through `files`, replays the files it has applied on a
// new scratch database of `server` (`safety` as up would run them), and
// compares both schemas (history tables left out). Fails on an invalid
// migration file, a database error, and a migration that fails on the
// scratch database (naming it). Nothing of the target is changed.
Result<DriftReport> Drift(ScratchServer& server, MigInterface& target,
                          DbType db_type, const MigrationFiles& files,
                          const std::string& directory,
                          const RunSafety& safety);

// The report as one JSON object for tools (two-blank indent, final line
// end): database_type, drift, migrations_replayed, pending_left_out,
// missing_files and differences ({object, expected, found}, null where a
// side has none).
std::string DriftJson(const DriftReport& report);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_DRIFT_H_
