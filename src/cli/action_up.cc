#include "cli/actions.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) { return RunPasses(ctx, &Runner::Up); }

}  // namespace quillfen::cli
