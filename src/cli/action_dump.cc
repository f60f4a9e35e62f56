/*
 * Reads a database's schema and writes it as text, to standard output or to a file. RunDump does
 * so on request over its own read-only connection, while AfterPasses does so after migrations have
 * run, over the session the runner still holds. Both read through ReadTargetSchema and write files
 * through WriteSchemaFile, so a dump file and the schema file are made the same way.
 */
#include "cli/actions.h"
#include "platform/files.h"
#include "schema/dump_text.h"
#include "scratch/target_schema.h"
#include "session/selection.h"

namespace quillfen::cli {

// A database name is required for every type, a username only for types with a server. RunDrift
// calls this too, ahead of PrepareToConnect.
Status CheckConnectionSettings(const Settings& settings) {
  const Config& c = settings.config;
  if (c.DbName.empty() ||
      (c.DbUsername.empty() && FactsOf(settings.db_type).has_server)) {
    return Status(ErrorKind::kSettings,
                  "Either Database Name or Username is not mentioned, or both "
                  "are missed to mention.");
  }
  return Status::Ok();
}

Status RunDump(ActionContext& ctx) {
  const std::vector<std::string>& args = ctx.settings.argArray;
  if (args.size() > 2) {
    return Status::Usage(
        "dump takes at most one operand, the file to write.\n\"quillfen help "
        "dump\" explains it.");
  }
  const bool to_file = args.size() == 2;
  // Run has reserved standard output for the dump already.
  if (!to_file) ctx.done_line = false;
  QF_RETURN_IF_ERROR(CheckConnectionSettings(ctx.settings));
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  std::unique_ptr<MigInterface> db =
      NewDialect(ctx.settings.db_type, ctx.catalogue, ctx.console);
  ctx.console.Flush();  // connecting may take a while
  QF_RETURN_IF_ERROR(db->InitReadOnly(
      ConnectionConfig(ctx.settings), Secret(std::move(ctx.password)),
      ConnectOptions{ctx.settings.wait_timeout}));
  QF_ASSIGN_OR_RETURN(Schema schema,
                      ReadTargetSchema(*db, ctx.settings.db_type));
  if (!to_file) {
    ctx.console.Write(DumpText(schema));
    return Status::Ok();
  }
  QF_RETURN_IF_ERROR(WriteSchemaFile(args[1], schema));
  ctx.console.PrintStatus(
      Label::kInfo,
      "Wrote the schema (" + SchemaSummary(schema) + ") to " + args[1] + ".");
  return Status::Ok();
}

// Rewrites the schema file only when one is configured, the runner changed something and its
// session is still there. The status of the passes comes first: a failure of theirs is returned
// even if the file failed as well.
Status AfterPasses(ActionContext& ctx, Runner& runner, Status passes) {
  const std::string& path = ctx.settings.schema_file;
  if (path.empty() || !runner.changed() || runner.session() == nullptr) {
    return passes;
  }
  Result<Schema> schema =
      ReadTargetSchema(*runner.session(), ctx.settings.db_type);
  // Folds a failed read and a failed write into one status. An ok status here therefore implies
  // that schema holds a value, which the summary below relies on.
  Status written =
      schema.ok() ? WriteSchemaFile(path, *schema) : schema.status();
  if (!written.ok()) {
    if (!passes.ok()) return passes;
    return written.WithPrefix("The migrations ran, but the schema file " +
                              path + " was not written: ");
  }
  ctx.console.PrintStatus(
      Label::kInfo,
      "Wrote the schema (" + SchemaSummary(*schema) + ") to " + path + ".");
  return passes;
}

}  // namespace quillfen::cli
