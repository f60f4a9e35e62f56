// Whether up, down and redo lint the migrations they are about to run.
#ifndef QUILLFEN_COMMON_LINT_MODE_H_
#define QUILLFEN_COMMON_LINT_MODE_H_

namespace quillfen {

enum class LintMode {
  kOff,    // no lint (the default)
  kWarn,   // the findings are printed first, and the run goes on
  kError,  // ... and an error keeps the run from starting
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_LINT_MODE_H_
