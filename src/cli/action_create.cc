#include "cli/actions.h"
#include "cli/config_file.h"
#include "runner/runner.h"

namespace quillfen::cli {

Status RunCreate(ActionContext& ctx) {
  const Settings& s = ctx.settings;
  if (s.argArray.size() > 1 && s.argArray[1] == "conf") {
    return createConfigurationFile(s.config, s.currentConfFileFormat,
                                   ctx.console);
  }
  Runner runner(TakeConnectionConfig(ctx), ctx.catalogue, ctx.console);
  return runner.createMigration();
}

}  // namespace quillfen::cli
