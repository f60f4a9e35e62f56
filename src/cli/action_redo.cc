#include "cli/actions.h"

namespace quillfen::cli {

Status RunRedo(ActionContext& ctx) { return RunPasses(ctx, &Runner::Redo); }

}  // namespace quillfen::cli
