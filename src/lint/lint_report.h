// How a lint report is shown: one line per finding, the probes of MySQL,
// a summary, and the JSON document of --json.
#ifndef QUILLFEN_LINT_LINT_REPORT_H_
#define QUILLFEN_LINT_LINT_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "lint/lint_run.h"

namespace quillfen::lint {

// "<file>: <rule>: error|warning: <message>", for each finding that stands.
std::vector<std::string> FindingLines(const LintReport& report);

// For each MySQL probe: "<file>: MySQL runs <statement> with
// ALGORITHM=INPLACE (probed on an empty copy of <table>)".
std::vector<std::string> ProbeLines(const LintReport& report);

// What was checked and found, for an [INFO] line, e.g.
//   Lint of 3 migration files on PostgreSQL 15.4: 1 error, 2 warnings; 1
//   more finding ignored by its file.
//   Lint of 3 migration files, offline (PostgreSQL 15 assumed, and every
//   table over -lintRows rows): no finding.
std::string SummaryLine(const LintReport& report);

// The whole report as one JSON object (and a line end):
//   {"database_type", "connected", "server_version", "version_assumed",
//    "row_limit", "files", "findings": [...], "ignored": [...],
//    "probes": [...], "counts": {"errors", "warnings", "ignored"}}
// each finding {"file", "version", "rule", "severity", "message", "table",
// "statement"} (null where there is none), an ignored one with its
// "reason", each probe {"file", "version", "table", "statement",
// "algorithm", "reason"}.
std::string ReportJson(const LintReport& report);

// OK without errors; else kLint: "Lint found N error(s) <where>." and, on
// the next line, `then`.
Status LintVerdict(const LintReport& report, std::string_view where,
                   std::string_view then);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_LINT_REPORT_H_
