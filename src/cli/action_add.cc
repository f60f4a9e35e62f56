/*
 * Turns the command's words into one migration and writes it in the format the settings give; a
 * failure in the format or the generator returns before anything is written.
 */
#include "cli/actions.h"
#include "document/migration_file.h"
#include "generator/generator.h"

namespace quillfen::cli {

Status RunAdd(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  const Settings& s = ctx.settings;
  const MigrationFiles files(s.config, format);
  Generator generator(
      s.config, s.db_type, files, ctx.catalogue, ctx.console.clock(),
      ctx.console, ctx.in,
      GenerateOptions{s.flags.On(kFlagUnique), s.flags.Text(kFlagIndexName),
                      s.online, s.no_transaction});
  QF_ASSIGN_OR_RETURN(GeneratedMigration generated,
                      generator.generateMigration(s.argArray));
  // Printed before the write, so the name appears even when Write then fails.
  ctx.console.Print(generated.filename);
  return files.Write(generated.filename, generated.migration);
}

}  // namespace quillfen::cli
