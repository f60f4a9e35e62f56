/*
 * Waits for the database with the configured timeout; the password is moved into the call, so the
 * context's copy is spent afterwards.
 */
#include "cli/actions.h"
#include "session/selection.h"

namespace quillfen::cli {

Status RunWait(ActionContext& ctx) {
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  const Settings& s = ctx.settings;
  return WaitForDatabase(s.db_type, ConnectionConfig(s),
                         std::move(ctx.password), ctx.catalogue, ctx.console,
                         ConnectOptions{s.wait_timeout});
}

}  // namespace quillfen::cli
