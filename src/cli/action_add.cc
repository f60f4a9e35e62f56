#include "cli/actions.h"
#include "document/migration_file.h"
#include "generator/generator.h"

namespace quillfen::cli {

Status RunAdd(ActionContext& ctx) {
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  const Settings& s = ctx.settings;
  const MigrationFiles files(s.config, *format);
  Generator generator(
      s.config, s.db_type, files, ctx.catalogue, ctx.console.clock(),
      ctx.console, ctx.in,
      GenerateOptions{s.flags.On(kFlagUnique), s.flags.Text(kFlagIndexName)});
  Result<GeneratedMigration> generated =
      generator.generateMigration(s.argArray);
  if (!generated.ok()) return generated.status();
  ctx.console.Print(generated->filename);
  return files.Write(generated->filename, generated->migration);
}

}  // namespace quillfen::cli
