// Printing a failed Status: the one place where errors reach the console,
// and the one table of how each kind of error is shown and which exit
// status it gives.
#ifndef QUILLFEN_CLI_REPORT_H_
#define QUILLFEN_CLI_REPORT_H_

#include "common/console.h"
#include "common/status.h"

namespace quillfen::cli {

// Writes the message of `status` as its kind is shown and returns the exit
// status for it. An OK status prints nothing and gives 0.
int ReportFailure(const Status& status, Console& console);

// The exit status of a final Status: 0 for OK, 1 for a failure at run time,
// 2 for wrong usage, 3 for pending migrations.
int ExitCodeFor(ErrorKind kind);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_REPORT_H_
