// The entry point: resolves settings, checks the invocation and dispatches
// one action. The only place that prints a failure and picks the exit status.
#ifndef QUILLFEN_CLI_RUN_H_
#define QUILLFEN_CLI_RUN_H_

#include <istream>
#include <ostream>

#include "cli/colour.h"
#include "common/clock.h"
#include "common/environment.h"

namespace quillfen::cli {

// Returns the process's exit status. Reads and writes only the given streams
// and the working directory's files; `env` is the process's environment,
// `terminals` says which of `out` and `err` are terminals (for
// -color=auto).
int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out,
        std::ostream& err, const Clock& clock, const Environment& env = {},
        Terminals terminals = {});

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_RUN_H_
