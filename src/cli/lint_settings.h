// The flags of reviewing: -lint and -lintRows, -trace.
#ifndef QUILLFEN_CLI_LINT_SETTINGS_H_
#define QUILLFEN_CLI_LINT_SETTINGS_H_

#include <string_view>

#include "cli/flags.h"
#include "cli/settings.h"
#include "common/environment.h"
#include "common/status.h"

namespace quillfen::cli {

// Sets s->lint_mode, lint_rows and trace_file from their flags, else
// QUILLFEN_LINT, QUILLFEN_LINTROWS and QUILLFEN_TRACE, else the defaults.
// Fails (kFlags, the line and the usage listing) for a -lint other than
// off, warn and error ("invalid value \"x\" for -lint: off, warn or error
// expected") and a -lintRows that is no whole number ("... for -lintRows: a
// whole number of rows expected").
Status ReadLintFlags(const FlagValues& flags, const Environment& env,
                     std::string_view argv0, Settings* s);

// For up, down and redo: fails (kUsage, saying why) for -trace without
// -rehearse, or on a database other than PostgreSQL.
Status CheckTrace(const Settings& s);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_LINT_SETTINGS_H_
