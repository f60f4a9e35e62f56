#include "cli/actions.h"
#include "platform/secrets.h"

namespace quillfen::cli {

Result<DocumentFormat> MigrationFormat(const Settings& settings) {
  if (settings.migration_format) return *settings.migration_format;
  return Status(ErrorKind::kSettings,
                "unknown migration file format \"" +
                    settings.config.MigrationOutputFormat +
                    "\" (use json or xml)");
}

ConnectOptions PrepareToConnect(ActionContext& ctx) {
  if (!ctx.settings.target_note.empty()) {
    ctx.console.PrintStatus(Label::kInfo, ctx.settings.target_note);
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
  if (one_transaction && settings.db_type == DbType::kMySQL) {
    return Status::Usage(std::string(which) +
                         " needs a database that rolls schema changes back: "
                         "MySQL commits each of them at once.");
  }
  return PassShape{settings.dry_run, one_transaction, settings.rehearse};
}

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction};
}

Config TakeConnectionConfig(ActionContext& ctx) {
  Config config = ctx.settings.config;
  WipeSecret(ctx.password);
  return config;
}

}  // namespace quillfen::cli
