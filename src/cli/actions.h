// The action handlers of the dispatcher, one per file (action_*.cc).
#ifndef QUILLFEN_CLI_ACTIONS_H_
#define QUILLFEN_CLI_ACTIONS_H_

#include <istream>
#include <string>

#include "cli/settings.h"
#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dialect/mig_interface.h"

namespace quillfen::cli {

// What every handler may use. All references outlive the handler call.
struct ActionContext {
  const Settings& settings;
  const Catalogue& catalogue;
  Console& console;
  std::istream& in;
  const std::string& lAction;  // position 0 of argArray as typed
  // The settings' password (settings.config.DbPassword), which the one
  // connection of an action takes over: see TakeConnectionConfig.
  std::string& password;
  // Whether an action that closes prints the [DONE] line; one whose
  // standard output is a document for tools clears it.
  bool done_line = true;
};

// A copy of the resolved settings for the action's connection, the
// password moved into it and wiped from the settings.
Config TakeConnectionConfig(ActionContext& ctx);

// How the action connects (-waitTimeout); says first, when the environment
// or a URL set the database, by which (Settings::target_note).
ConnectOptions PrepareToConnect(ActionContext& ctx);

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
// -singleTransaction on MySQL or with -noTransaction, for -dryRun with
// -rehearse, and for -rehearse with -singleTransaction.
Result<PassShape> ShapeOf(const Settings& settings);

// The lock and transaction settings of the runner actions.
RunSafety SafetyOf(const Settings& settings);

// One runner pass up / down; redo is a down pass then an up pass over the
// same connection and under one run lock.
Status RunUp(ActionContext& ctx);
Status RunDown(ActionContext& ctx);
Status RunRedo(ActionContext& ctx);
// "status" lists every migration file as applied or pending (read-only).
// "status --exit-code" fails with kPending (exit 3) when some are pending;
// "--json" writes the status as one JSON object (StatusJson) and nothing
// else to standard output; the two may be combined. Any other word after
// the action is a usage error (kUsage).
Status RunStatus(ActionContext& ctx);
// "show VERSION..." prints the named migrations' own statements for the
// configured database type, connecting nowhere (ShowMigrations).
Status RunShow(ActionContext& ctx);
// True when `positionals` (the action word first) ask for "status" with
// "--json": standard output is then a document and nothing else, from the
// start of the run (a password prompt goes to standard error).
bool WritesDocument(const std::vector<std::string>& positionals);
// "wait" connects, waiting up to -waitTimeout for the server to accept, and
// disconnects; for SQLite there is nothing to wait for.
Status RunWait(ActionContext& ctx);
// "list datatypes|dt [database]" prints the data-type table; another word
// prints nothing. Fails (kUsage) when no word follows "list".
Status RunList(ActionContext& ctx);
// "help" prints the overview, "help ACTION [SUB]" one action (help_text.h)
// on standard output; an unknown word is a usage error (kUsage).
Status RunHelp(ActionContext& ctx);
// "version" prints the version banner and the build's commit.
Status RunVersion(ActionContext& ctx);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_ACTIONS_H_
