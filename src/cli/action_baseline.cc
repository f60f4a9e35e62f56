#include "cli/actions.h"

namespace quillfen::cli {

Status RunBaseline(ActionContext& ctx) {
  Result<std::vector<std::string>> version = OperandsOf(ctx, 1, 1);
  if (!version.ok()) return version.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Baseline(version->front());
}

}  // namespace quillfen::cli
