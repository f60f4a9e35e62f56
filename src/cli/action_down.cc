/*
 * Runs Runner::Down through RunPasses, with down as its only direction.
 */
#include "cli/actions.h"

namespace quillfen::cli {

Status RunDown(ActionContext& ctx) {
  return RunPasses(ctx, &Runner::Down, {Direction::kDown});
}

}  // namespace quillfen::cli
