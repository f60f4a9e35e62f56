// The action grammar: invocation check, migration directory check and the
// {word, alias, handler} table (action_table.h).
#ifndef QUILLFEN_CLI_DISPATCH_H_
#define QUILLFEN_CLI_DISPATCH_H_

#include <istream>
#include <string>
#include <string_view>

#include "cli/settings.h"
#include "common/config.h"
#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "fleet/child_report.h"

namespace quillfen::cli {

// True when argument 0 contains "quillfen" (case-sensitive), wherever it
// stands: "/usr/bin/quillfen", "./quillfen-dev" and the bare "quillfen".
bool InvocationNameOk(std::string_view argv0);

// OK when any entry named config.MigrationDirectory exists (a plain file
// passes too); otherwise kMissingDirectory, "<dir> doesn't exists.".
Status migrationDirectoryExists(const Config& config);

class Dispatcher {
 public:
  // References must outlive the dispatcher. The action that connects takes
  // the password over from `settings`.
  Dispatcher(Settings& settings, const Catalogue& catalogue, Console& console,
             std::istream& in);

  // Checks the invocation name and that there is an action (kNoAction,
  // [ERROR] line "wrong usage, or no arguments specified."), stores the
  // action word in lAction, refuses the words after it that are no
  // operands (CheckOperandWords), checks the migration directory when the
  // action needs it and runs its handler. An action that completes prints
  // the [DONE] line "Completed." unless its table row or the handler says
  // otherwise ("list", "help", "version", "status --json"). An unknown
  // word fails, once the migration directory was found, with kUsage: the
  // [ERROR] line "No or Wrong Actions provided." on standard error, then a
  // line naming the closest action when one is close and "quillfen help".
  Status Dispatch(std::string_view argv0);

  // What the action counted (ActionContext::counts), for a fleet.
  const fleet::Counts& counts() const { return counts_; }

 private:
  Settings& settings_;
  const Catalogue& catalogue_;
  Console& console_;
  std::istream& in_;
  std::string lAction_;
  fleet::Counts counts_;
};

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_DISPATCH_H_
