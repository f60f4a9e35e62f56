/*
 * Checks the operand count and then the file format before taking the password over. OperandsOf
 * with 1, 1 guarantees that front() exists.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunBaseline(ActionContext& ctx) {
  Result<std::vector<std::string>> version = OperandsOf(ctx, 1, 1);
  if (!version.ok()) return version.status();
  Result<DocumentFormat> format = MigrationFormat(ctx.settings);
  if (!format.ok()) return format.status();
  Runner runner = MendingRunner(ctx, *format);
  return runner.Baseline(version->front());
}

}  // namespace quillfen::cli
