#include "cli/report.h"

namespace quillfen::cli {

int ReportFailure(const Status& status, Console& console) {
  if (status.ok()) return 0;
  const std::string& msg = status.message();
  switch (status.report()) {
    case Report::kErrorLine:
      console.PrintStatus(Label::kError, msg);
      break;
    case Report::kErrorLineStderr:
      console.PrintStatusErr(Label::kError, msg);
      break;
    case Report::kErrorLog:
      console.Log(Framed(Label::kError, msg));
      break;
    case Report::kLog:
      console.Log(msg);
      break;
    case Report::kPlain:
      console.Print(msg);
      break;
    case Report::kPlainStderr:
      console.WriteErr(msg);
      break;
    case Report::kNone:
      break;
  }
  return ExitCodeFor(status);
}

}  // namespace quillfen::cli
