// Printing a failed Status: the one place where errors reach the console.
#ifndef QUILLFEN_CLI_REPORT_H_
#define QUILLFEN_CLI_REPORT_H_

#include "common/console.h"
#include "common/status.h"

namespace quillfen::cli {

// Writes the message of `status` as its Report says and returns the exit
// status for it. An OK status prints nothing and gives 0.
int ReportFailure(const Status& status, Console& console);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_REPORT_H_
