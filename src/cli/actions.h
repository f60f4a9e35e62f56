// The action handlers of the dispatcher, one per file (action_*.cc).
#ifndef QUILLFEN_CLI_ACTIONS_H_
#define QUILLFEN_CLI_ACTIONS_H_

#include <initializer_list>
#include <istream>
#include <string>

#include "cli/settings.h"
#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "fleet/child_report.h"
#include "runner/runner.h"
#include "scratch/scratch_server.h"
#include "session/mig_interface.h"

namespace quillfen::cli {

// What every handler may use. All references outlive the handler call.
struct ActionContext {
  const Settings& settings;
  const Catalogue& catalogue;
  Console& console;
  std::istream& in;
  // The settings' password, which the one connection of an action takes.
  Secret& password;
  // Whether an action that closes prints the [DONE] line; one whose
  // standard output is a document for tools clears it.
  bool done_line = true;
  // Where the action counts what it did (applied, pending, errors, ...)
  // for the fleet it may be a target of; null where nobody asks.
  fleet::Counts* counts = nullptr;

  // The words after the action word.
  std::vector<std::string> Operands() const;
  // The runner of the action's one connection, the password handed to it.
  Runner NewRunner();
};

// OK unless a schema is set (Config::Schema) for a database other than
// PostgreSQL: kUsage, naming the schema.
Status CheckSchemaSetting(const Settings& settings);

// Says, when the environment or a URL set the database, by which
// (Settings::target_note), and the URL's notes (Settings::url_notes).
// Every action calls it before it connects, and fails with
// Settings::url_problem when the database URL's parameters cannot be used,
// and as CheckSchemaSetting fails.
Status PrepareToConnect(ActionContext& ctx);

// "create conf" writes the configuration file; "create" with anything else
// creates the history table.
Status RunCreate(ActionContext& ctx);
// Generates one migration, prints its file name and writes it (an existing
// file of that name is never replaced).
Status RunAdd(ActionContext& ctx);
// The form migration files are written and read in: MigrationOutputFormat
// as parsed. Fails (kSettings, "unknown migration file format
// \"<word>\" (use json or xml)") for another word; every action that
// writes or reads migration files asks for it first.
Result<DocumentFormat> MigrationFormat(const Settings& settings);

// The shape of the passes of up, down and redo: -dryRun, -rehearse,
// -singleTransaction. Fails (kUsage, saying why) for -rehearse or
// -singleTransaction where schema changes do not roll back or with
// -noTransaction, for -dryRun with -rehearse, and for -rehearse with
// -singleTransaction.
Status CheckPassShape(const Settings& settings);

// The operands after the action word, when there are `at_least` to
// `at_most` of them; otherwise wrong usage (kUsage) saying what it takes.
Result<std::vector<std::string>> OperandsOf(const ActionContext& ctx,
                                            size_t at_least, size_t at_most);
// up, down or redo, as `passes` (Runner::Up, Down or Redo) runs them: the
// migration format, the pass shape and -trace checked first, then the
// review of the run (cli/review.h) around the passes; the migrations run
// in each of the `counted` directions are counted for a fleet.
Status RunPasses(ActionContext& ctx,
                 Status (Runner::*passes)(const std::vector<std::string>&),
                 std::initializer_list<Direction> counted);

// One runner pass up / down; redo is a down pass then an up pass over the
// same connection and under one run lock.
Status RunUp(ActionContext& ctx);
Status RunDown(ActionContext& ctx);
Status RunRedo(ActionContext& ctx);
// "status" lists every migration file with its state (read-only).
// "status --exit-code" fails with kModified (exit 4) when an applied file
// is modified, else with kPending (exit 3) when some are pending;
// "--json" writes the status as one JSON object (StatusJson) and nothing
// else to standard output; the two may be combined. Any other word after
// the action is a usage error (kUsage).
Status RunStatus(ActionContext& ctx);
// "repair" records the checksum of every applied migration file whose
// checksum is missing or differs (Runner::Repair).
Status RunRepair(ActionContext& ctx);
// "mark VERSION..." records the named versions as applied without running
// them (Runner::Mark).
Status RunMark(ActionContext& ctx);
// "unmark VERSION..." removes the records of the named versions without
// reversing them (Runner::Unmark).
Status RunUnmark(ActionContext& ctx);
// "baseline VERSION" marks every migration file up to VERSION that is not
// recorded (Runner::Baseline).
Status RunBaseline(ActionContext& ctx);
// "unlock" removes the table lock's row after a crash (Runner::Unlock).
Status RunUnlock(ActionContext& ctx);
// "show VERSION..." prints the named migrations' own statements for the
// configured database type, connecting nowhere (ShowMigrations).
Status RunShow(ActionContext& ctx);
// "lint [--json] [VERSION...]" checks the up sections of every migration
// file, or of the named ones, for changes that lock, rewrite or break
// (lint/rules.h), connected where the settings name a database (its
// version and table sizes), offline otherwise; prints each finding, then a
// summary, or with --json one JSON object (lint/lint_report.h). Fails
// (kLint, exit 5) when an error stands, as MigrationFiles::Load fails, and
// with the database's errors.
Status RunLint(ActionContext& ctx);
// True when `positionals` (the action word first) ask for "status",
// "lint" or "drift" with "--json", or for "dump" without a file: standard
// output is then a document and nothing else, from the start of the run (a
// password prompt goes to standard error).
bool WritesDocument(const std::vector<std::string>& positionals);
// The precondition of the actions that connect to the target: a database
// name, and a user name for any type but "sqlite3" (kSettings, the runner's
// words for it).
Status CheckConnectionSettings(const Settings& settings);
// The settings the scratch databases of drift, verify and squash need:
// for the servers, which host them, those of CheckConnectionSettings;
// none for SQLite, whose scratch databases are in memory.
Status CheckScratchSettings(const Settings& settings);
// The ScratchServer of those actions, with the connection settings taken
// over and -waitTimeout.
Result<std::unique_ptr<ScratchServer>> OpenScratchServer(ActionContext& ctx);
// "dump [FILE]" reads the target's schema (read-only, as status reads) and
// writes its canonical dump to FILE (atomically, saying so), or as the only
// thing on standard output (no [DONE] line then). Fails (kUsage) for more
// than one operand.
Status RunDump(ActionContext& ctx);
// "drift [--json]": the migrations the target has applied replayed on a
// scratch database, whose schema is compared with the target's; every
// difference listed (DriftReport); kDrift (exit 6) when there is any. With
// --json one JSON object and nothing else on standard output.
Status RunDrift(ActionContext& ctx);
// "verify [VERSION...]": every migration (or the named ones) on a scratch
// database up, down and up again (Verify); kDrift (exit 6) when any down
// does not restore the schema or an up does not replay.
Status RunVerify(ActionContext& ctx);
// "squash UPTO": one baseline in place of every migration up to UPTO,
// proved on scratch databases first (Squash).
Status RunSquash(ActionContext& ctx);
// After the passes of up, down or redo (`passes` is what they returned):
// with -schemaFile, when they changed the schema (Runner::changed, also
// when a later migration failed), its dump is written to the file through
// the run's session and an [INFO] line says so. Returns `passes`, or when
// it was OK and the file cannot be read or written, that error.
Status AfterPasses(ActionContext& ctx, Runner& runner, Status passes);
// "wait" connects, waiting up to -waitTimeout for the server to accept, and
// disconnects; for SQLite there is nothing to wait for.
Status RunWait(ActionContext& ctx);
// "list datatypes|dt [database]" prints the data-type table, for every
// database or the one word of kDatabases names (db_type.h); another
// word after "list" prints nothing. Fails (kUsage) when no word follows
// "list", and for a database word that names none.
Status RunList(ActionContext& ctx);
// "help" prints the overview, "help ACTION [SUB]" one action (help_text.h)
// on standard output; an unknown word is a usage error (kUsage).
Status RunHelp(ActionContext& ctx);
// "version" prints the version banner and the build's commit.
Status RunVersion(ActionContext& ctx);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_ACTIONS_H_
