#include "cli/actions.h"
#include "platform/secrets.h"
#include "runner/runner.h"

namespace quillfen::cli {

Result<DocumentFormat> MigrationFormat(const Settings& settings) {
  if (settings.migration_format) return *settings.migration_format;
  return Status(ErrorKind::kSettings,
                "unknown migration file format \"" +
                    settings.config.MigrationOutputFormat +
                    "\" (use json or xml)");
}

Result<ConnectOptions> PrepareToConnect(ActionContext& ctx) {
  if (!ctx.settings.url_problem.ok()) return ctx.settings.url_problem;
  if (!ctx.settings.target_note.empty()) {
    ctx.console.PrintStatus(Label::kInfo, ctx.settings.target_note);
  }
  for (const std::string& note : ctx.settings.url_notes) {
    ctx.console.PrintStatus(Label::kInfo, note);
  }
  return ConnectOptions{ctx.settings.wait_timeout};
}

Result<PassShape> ShapeOf(const Settings& settings) {
  const bool one_transaction = settings.rehearse || settings.single_transaction;
  const char* which = settings.rehearse ? "-rehearse" : "-singleTransaction";
  if (settings.rehearse && settings.single_transaction) {
    return Status::Usage(
        "-rehearse and -singleTransaction do not go together: a rehearsal "
        "rolls back what a single transaction commits.");
  }
  if (settings.dry_run && settings.rehearse) {
    return Status::Usage(
        "-dryRun and -rehearse do not go together: a dry run sends nothing "
        "that a rehearsal could run.");
  }
  if (one_transaction && settings.no_transaction) {
    return Status::Usage(std::string(which) +
                         " and -noTransaction do not go together: it runs "
                         "every migration inside one transaction.");
  }
  const DbFacts& db = FactsOf(settings.db_type);
  if (one_transaction && !db.rolls_back_schema_changes) {
    return Status::Usage(std::string(which) +
                         " needs a database that rolls schema changes back: " +
                         std::string(db.display_name) +
                         " commits each of them at once.");
  }
  return PassShape{settings.dry_run, one_transaction, settings.rehearse};
}

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction,
                   settings.lock_mode, settings.lock_lease};
}

HistoryChecks ChecksOf(const Settings& settings) {
  return HistoryChecks{settings.allow_modified, settings.strict_order};
}

RunnerOptions OptionsOf(const Settings& settings) {
  return RunnerOptions{settings.auto_create, settings.quiet};
}

Result<std::vector<std::string>> OperandsOf(const ActionContext& ctx,
                                            size_t at_least, size_t at_most) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  std::vector<std::string> operands(args.begin() + 1, args.end());
  if (operands.size() >= at_least && operands.size() <= at_most) {
    return operands;
  }
  const std::string word = args.empty() ? "" : args[0];
  return Status::Usage(
      at_most == 0   ? word + " takes no operand."
      : at_most == 1 ? word + " takes one VERSION."
                     : word + " needs at least one VERSION.\n\"quillfen help " +
                           word + "\" explains it.");
}

Runner MendingRunner(ActionContext& ctx, DocumentFormat format,
                     const ConnectOptions& connect) {
  return Runner(TakeConnectionConfig(ctx), ctx.settings.db_type, format,
                ctx.catalogue, ctx.console, SafetyOf(ctx.settings), connect, {},
                {}, RunnerOptions{ctx.settings.auto_create, false});
}

Config TakeConnectionConfig(ActionContext& ctx) {
  Config config = ctx.settings.config;
  WipeSecret(ctx.password);
  return config;
}

}  // namespace quillfen::cli
