/*
 * Either writes a configuration file, when the word after the command is "conf", or prepares a
 * connection and hands the settings to createMigration.
 */
#include "cli/actions.h"
#include "cli/config_file.h"
#include "session/selection.h"

namespace quillfen::cli {

Status RunCreate(ActionContext& ctx) {
  const Settings& s = ctx.settings;
  // This form returns before PrepareToConnect is reached.
  if (s.argArray.size() > 1 && s.argArray[1] == "conf") {
    return createConfigurationFile(s, s.currentConfFileFormat, ctx.console);
  }
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  return createMigration(s.db_type, ConnectionConfig(s),
                         std::move(ctx.password), ctx.catalogue, ctx.console,
                         ConnectOptions{s.wait_timeout}, s.auto_create);
}

}  // namespace quillfen::cli
