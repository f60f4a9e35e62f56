/*
 * Removes the records of one or more named versions; the size_t maximum stands for no upper limit,
 * and format and settings are checked before connecting.
 */
#include <limits>

#include "cli/actions.h"

namespace quillfen::cli {

Status RunUnmark(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> versions,
                      OperandsOf(ctx, 1, std::numeric_limits<size_t>::max()));
  QF_RETURN_IF_ERROR(MigrationFormat(ctx.settings).status());
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  Runner runner = ctx.NewRunner();
  return runner.Unmark(versions);
}

}  // namespace quillfen::cli
