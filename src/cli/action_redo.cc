/*
 * Runs Runner::Redo through RunPasses, with the directions down and then up.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunRedo(ActionContext& ctx) {
  return RunPasses(ctx, &Runner::Redo, {Direction::kDown, Direction::kUp});
}

}  // namespace quillfen::cli
