#include "cli/actions.h"
#include "cli/config_file.h"
#include "dialect/mig_interface.h"

namespace quillfen::cli {

Status RunCreate(ActionContext& ctx) {
  const Settings& s = ctx.settings;
  if (s.argArray.size() > 1 && s.argArray[1] == "conf") {
    return createConfigurationFile(s.config, s.currentConfFileFormat,
                                   ctx.console);
  }
  Result<ConnectOptions> connect = PrepareToConnect(ctx);
  if (!connect.ok()) return connect.status();
  return createMigration(s.db_type, TakeConnectionConfig(ctx), ctx.catalogue,
                         ctx.console, *connect, s.auto_create);
}

}  // namespace quillfen::cli
