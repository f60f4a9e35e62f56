/*
 * Shared steps of the action handlers: checks on the settings, the operands, the hand-over of the
 * password, and the run of up, down and redo. The checks return a Status before anything connects,
 * and handlers chain them so that the first failure ends the action. RunPasses ties most of it
 * together: checks, signal watch, runner, review, schema file, release and counts, in that order.
 * The password in ActionContext is moved out by whichever function opens the connection, so an
 * action goes through one of them, once.
 */
#include "cli/actions.h"
#include "cli/lint_settings.h"
#include "cli/review.h"
#include "common/interruption.h"
#include "platform/interrupts.h"
#include "runner/runner.h"
#include "scratch/scratch_server.h"

namespace quillfen::cli {

std::vector<std::string> ActionContext::Operands() const {
  const std::vector<std::string>& args = settings.argArray;
  // Without this, begin() + 1 would step past the end of an empty vector.
  if (args.empty()) return {};
  return std::vector<std::string>(args.begin() + 1, args.end());
}

Runner ActionContext::NewRunner() {
  // The move empties the context's claim on the password, so a second runner from the same context
  // could not count on having it.
  return Runner(settings, std::move(password), catalogue, console);
}

Result<DocumentFormat> MigrationFormat(const Settings& settings) {
  // The format was parsed with the settings; an unset value means the word was not recognised, and
  // the error quotes that word.
  if (settings.migration_format) return *settings.migration_format;
  return Status(ErrorKind::kSettings,
                "unknown migration file format \"" +
                    settings.config.MigrationOutputFormat +
                    "\" (use json, xml or sql)");
}

Status CheckSchemaSetting(const Settings& settings) {
  // An empty schema passes for every database type; a set one passes just where the type's facts
  // say run_schemas.
  if (settings.config.Schema.empty() || FactsOf(settings.db_type).run_schemas) {
    return Status::Ok();
  }
  return Status::Usage(
      "The schema \"" + settings.config.Schema +
      "\" is set (-schema, QUILLFEN_SCHEMA or Schema in the configuration "
      "file), but a schema applies to PostgreSQL only: on MySQL/MariaDB each "
      "database is a schema of its own (name it with -d or a URL), and "
      "SQLite has none.");
}

Status PrepareToConnect(ActionContext& ctx) {
  // Both failures come before the notes, so a refused run does not first announce its target.
  if (!ctx.settings.url_problem.ok()) return ctx.settings.url_problem;
  QF_RETURN_IF_ERROR(CheckSchemaSetting(ctx.settings));
  if (!ctx.settings.target_note.empty()) {
    ctx.console.PrintStatus(Label::kInfo, ctx.settings.target_note);
  }
  for (const std::string& note : ctx.settings.url_notes) {
    ctx.console.PrintStatus(Label::kInfo, note);
  }
  return Status::Ok();
}

Status CheckPassShape(const Settings& settings) {
  const bool one_transaction = settings.rehearse || settings.single_transaction;
  // Also holds "-singleTransaction" when neither flag is set; harmless, since it is read only
  // under one_transaction.
  const char* which = settings.rehearse ? "-rehearse" : "-singleTransaction";
  if (settings.rehearse && settings.single_transaction) {
    return Status::Usage(
        "-rehearse and -singleTransaction do not go together: a rehearsal "
        "rolls back what a single transaction commits.");
  }
  // -dryRun with -singleTransaction is not refused here; it still has to pass the two checks
  // below.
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
  // Comes last, so a contradiction between flags is reported before a limit of the database. A
  // plain run, with neither flag, passes on every type.
  if (one_transaction && !db.rolls_back_schema_changes) {
    return Status::Usage(std::string(which) +
                         " needs a database that rolls schema changes back: " +
                         std::string(db.display_name) +
                         " commits each of them at once.");
  }
  return Status::Ok();
}

Result<std::vector<std::string>> OperandsOf(const ActionContext& ctx,
                                            size_t at_least, size_t at_most) {
  std::vector<std::string> operands = ctx.Operands();
  // Both bounds are inclusive: (0, 0) allows no operand, (1, 1) exactly one, and (1, the largest
  // size_t) one or more.
  if (operands.size() >= at_least && operands.size() <= at_most) {
    return operands;
  }
  const std::vector<std::string>& args = ctx.settings.argArray;
  const std::string word = args.empty() ? "" : args[0];
  // The wording follows at_most alone. For "unmark" without a version, at_most is neither 0 nor 1,
  // so the message is "unmark needs at least one VERSION." and a pointer to its help.
  return Status::Usage(
      at_most == 0   ? word + " takes no operand."
      : at_most == 1 ? word + " takes one VERSION."
                     : word + " needs at least one VERSION.\n\"quillfen help " +
                           word + "\" explains it.");
}

namespace {

// What the passes of `runner` did in `direction`, for the fleet that may
// have asked (ActionContext::counts): a single transaction's migrations
// count as applied or reversed only once it was committed.
void CountMigrations(ActionContext& ctx, const Runner& runner,
                     Direction direction) {
  // Counts are optional: the pointer is null when no fleet asked for them.
  if (ctx.counts == nullptr) return;
  const PassShape shape = ShapeOf(ctx.settings);
  const int migrations = runner.migrations_run(direction);
  const bool up = direction == Direction::kUp;
  if (shape.dry_run) {
    ctx.counts->Set(up ? "would_apply" : "would_reverse", migrations);
  } else if (shape.rehearsal) {
    ctx.counts->Set(up ? "rehearsed_up" : "rehearsed_down", migrations);
  } else {
    // With three migrations run in one transaction and changed() false, the count is 0; outside a
    // single transaction the same three count as 3, since each one stands by itself.
    const bool kept = !shape.one_transaction || runner.changed();
    ctx.counts->Set(up ? "applied" : "reversed", kept ? migrations : 0);
  }
}

}  // namespace

Status RunPasses(ActionContext& ctx,
                 Status (Runner::*passes)(const std::vector<std::string>&),
                 std::initializer_list<Direction> counted) {
  // These checks need no connection, so a wrong flag or format is refused before the password is
  // handed over or a signal is watched.
  QF_RETURN_IF_ERROR(MigrationFormat(ctx.settings).status());
  QF_RETURN_IF_ERROR(CheckPassShape(ctx.settings));
  QF_RETURN_IF_ERROR(CheckTrace(ctx.settings));
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  // SIGINT, SIGTERM and SIGHUP stop the passes rather than the process:
  // the statement running is cancelled, the run lock released and what
  // was done reported (Runner::SetInterruption). The watch is set up before
  // the runner starts any thread, which then inherits the signals' block.
  Interruption interruption;
  InterruptWatch watch;
  // The listener holds `interruption` by reference and the runner holds its address. Locals are
  // destroyed in reverse order, so declaring it first keeps it alive until both are gone; keep
  // that order.
  InterruptListener listener(watch, [&interruption](Interrupt signal) {
    interruption.Request(signal);
  });
  // One runner: both passes of a redo share its connection, its run lock
  // and, in one transaction, the same transaction.
  Runner runner = ctx.NewRunner();
  runner.SetInterruption(&interruption);
  PrepareReview(ctx, runner);
  // `passes` is a pointer to a Runner member, so up, down and redo share everything around this
  // call.
  Status ran = (runner.*passes)(ctx.Operands());
  Status reviewed = FinishReview(ctx, runner, std::move(ran));
  // A run a signal stopped writes no schema file.
  const std::optional<Interrupt> signal = interruption.requested();
  // Both conditions matter: a signal that arrives when the passes have already finished leaves a
  // status of another kind, and AfterPasses still runs.
  Status done = signal && reviewed.kind() == ErrorKindOf(*signal)
                    ? std::move(reviewed)
                    : AfterPasses(ctx, runner, std::move(reviewed));
  // Takes the outcome so far and returns the final one, so its result must replace `done`.
  done = runner.Released(std::move(done));
  for (Direction direction : counted) CountMigrations(ctx, runner, direction);
  return done;
}

Status CheckScratchSettings(const Settings& settings) {
  // A type without a server has no connection settings to check.
  if (!FactsOf(settings.db_type).has_server) return Status::Ok();
  return CheckConnectionSettings(settings);
}

Result<std::unique_ptr<ScratchServer>> OpenScratchServer(ActionContext& ctx) {
  // Prints the target notes and can fail, so it runs before the password is moved away on the next
  // statement.
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  return ScratchServer::Open(
      ctx.settings.db_type, ConnectionConfig(ctx.settings),
      std::move(ctx.password), ctx.catalogue, ctx.console,
      ConnectOptions{ctx.settings.wait_timeout});
}

}  // namespace quillfen::cli
