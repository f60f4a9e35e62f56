#include "cli/actions.h"
#include "document/writer.h"
#include "generator/generator.h"

namespace quillfen::cli {

Status RunAdd(ActionContext& ctx) {
  QF_RETURN_IF_ERROR(CheckMigrationFormat(ctx.settings));
  const Settings& s = ctx.settings;
  Generator generator(s.config, ctx.catalogue, ctx.console.clock(), ctx.console,
                      ctx.in);
  Result<GeneratedMigration> generated =
      generator.generateMigration(s.argArray);
  if (!generated.ok()) return generated.status();
  ctx.console.Print(generated->filename);
  return writeToFile(generated->filename, generated->migration,
                     s.config.MigrationOutputFormat, Overwrite::kRefuse);
}

}  // namespace quillfen::cli
