#include <limits>

#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnmark(ActionContext& ctx) {
  Result<std::vector<std::string>> versions =
      OperandsOf(ctx, 1, std::numeric_limits<size_t>::max());
  if (!versions.ok()) return versions.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Unmark(*versions);
}

}  // namespace quillfen::cli
