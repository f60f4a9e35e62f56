#include "cli/actions.h"

namespace quillfen::cli {

RunSafety SafetyOf(const Settings& settings) {
  return RunSafety{settings.lock_timeout, !settings.no_transaction};
}

}  // namespace quillfen::cli
