#include "cli/actions.h"
#include "platform/secrets.h"
#include "runner/runner.h"
#include "scratch/scratch_server.h"

namespace quillfen::cli {

Result<DocumentFormat> MigrationFormat(const Settings& settings) {
  if (settings.migration_format) return *settings.migration_format;
  return Status(ErrorKind::kSettings,
                "unknown migration file format \"" +
                    settings.config.MigrationOutputFormat +
                    "\" (use json, xml or sql)");
}

Status CheckSchemaSetting(const Settings& settings) {
  if (settings.config.Schema.empty() || settings.db_type == DbType::kPostgres) {
    return Status::Ok();
  }
  return Status::Usage(
      "The schema \"" + settings.config.Schema +
      "\" is set (-schema, QUILLFEN_SCHEMA or Schema in the configuration "
      "file), but a schema applies to PostgreSQL only: on MySQL/MariaDB each "
      "database is a schema of its own (name it with -d or a URL), and "
      "SQLite has none.");
}

Result<ConnectOptions> PrepareToConnect(ActionContext& ctx) {
  if (!ctx.settings.url_problem.ok()) return ctx.settings.url_problem;
  QF_RETURN_IF_ERROR(CheckSchemaSetting(ctx.settings));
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
  if (one_transaction && settings.db_type == DbType::kMySQL) {
    return Status::Usage(std::string(which) +
                         " needs a database that rolls schema changes back: "
                         "MySQL commits each of them at once.");
  }
  return PassShape{settings.dry_run, one_transaction, settings.rehearse};
}

void CountMigrations(ActionContext& ctx, const PassShape& shape,
                     const Runner& runner, Direction direction,
                     int migrations) {
  if (ctx.counts == nullptr) return;
  const bool up = direction == Direction::kUp;
  if (shape.dry_run) {
    ctx.counts->Set(up ? "would_apply" : "would_reverse", migrations);
  } else if (shape.rehearsal) {
    ctx.counts->Set(up ? "rehearsed_up" : "rehearsed_down", migrations);
  } else {
    const bool kept = !shape.one_transaction || runner.changed();
    ctx.counts->Set(up ? "applied" : "reversed", kept ? migrations : 0);
  }
}

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout,      !settings.no_transaction,
                   settings.lock_mode,         settings.lock_lease,
                   settings.db_lock_timeout,   settings.db_lock_retries,
                   settings.statement_timeout, settings.no_table_copy};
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

Status CheckScratchSettings(const Settings& settings) {
  if (settings.db_type == DbType::kSQLite) return Status::Ok();
  return CheckConnectionSettings(settings);
}

Result<std::unique_ptr<ScratchServer>> OpenScratchServer(ActionContext& ctx) {
  const Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  Config config = TakeConnectionConfig(ctx);
  Result<std::unique_ptr<ScratchServer>> server = ScratchServer::Open(
      ctx.settings.db_type, config, ctx.catalogue, ctx.console, *connect);
  WipeSecret(config.DbPassword);
  return server;
}

}  // namespace quillfen::cli
