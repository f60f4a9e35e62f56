// Fleets: up, down, redo, status, lint and drift over every database of a
// targets file (-targets, else QUILLFEN_TARGETS; fleet/targets_file.h),
// each target run as this program of its own (fleet/fleet_run.h) with the
// same command line and, in its environment (never on its command line,
// where other users could read it), its line's URL as QUILLFEN_URL and its
// schema as QUILLFEN_SCHEMA. What names one database in the environment
// (DATABASE_URL, QUILLFEN_URL, QUILLFEN_DBTYPE, QUILLFEN_DBHOSTNAME,
// QUILLFEN_DBPORT, QUILLFEN_DBNAME) is not passed on, so that a target is
// what its line says; the other settings are every target's.
#ifndef QUILLFEN_CLI_FLEET_COMMAND_H_
#define QUILLFEN_CLI_FLEET_COMMAND_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "common/console.h"
#include "common/environment.h"
#include "common/status.h"

namespace quillfen::cli {

// True when `cl` asks for a fleet: -targets with a value or QUILLFEN_TARGETS
// set, with an action that names a database (help, version, add, list,
// show and create conf need none and run as ever; an unknown action word
// is left for the dispatcher to name).
bool FleetAsked(const CommandLine& cl, const Environment& env);

// Runs the fleet of `argv` (argument 0 first). The targets' lines go to
// the console named "<name>: ", then the fleet's summary line and its
// closing table, or with --json one JSON object (fleet/closing.h) and
// nothing else on standard output; "[DONE] Completed." when every target
// succeeded. Fails (kUsage, exit 2) before any target starts for an action
// other than those six, for -url, -d, -h, -port and -dbType (a line names
// its database), for -schemaFile and -trace (one file for every target),
// for a -parallel below 1 or a -canary below 0 that is no number
// (kFlags), for a targets file that cannot be read or is wrong
// (ParseTargetsFile), a URL that does not parse or whose parameters cannot
// be used, a schema for a database that is not PostgreSQL, and two lines
// of one database (or one name); as initializeDefaults fails. After the
// run: OK when every target succeeded; else, as CombinedExitStatus
// combines them, kTargetsFailed (exit 1) naming the failed targets last,
// kPending / kModified (status --exit-code), kLint or kDrift naming the
// targets with the finding.
Status RunFleetCommand(const std::vector<std::string>& argv, std::istream& in,
                       Console& console, const Environment& env);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_FLEET_COMMAND_H_
