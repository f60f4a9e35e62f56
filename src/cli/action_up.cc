/*
 * Runs the up passes, counting the up direction for a fleet.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunUp(ActionContext& ctx) {
  return RunPasses(ctx, &Runner::Up, {Direction::kUp});
}

}  // namespace quillfen::cli
