/*
 * Renders a finished LintReport as text lines, a one-sentence summary, JSON or a status. The
 * functions only read the report and do not depend on one another, so they can be called in any
 * order. A finding with a non-empty ignored_because is an ignored one: the lines leave it out, the
 * summary just counts it, and the JSON moves it to an array of its own with the reason. The
 * verdict looks at errors alone, so warnings do not fail a lint.
 */
#include "lint/lint_report.h"

#include <nlohmann/json.hpp>

#include "common/ascii.h"

namespace quillfen::lint {
namespace {

std::string DatabaseName(DbType db_type) {
  return std::string(FactsOf(db_type).display_name);
}

// Only exactly one takes the singular: 1 gives "1 error", 0 gives "0 errors".
std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

using Json = nlohmann::ordered_json;

Json OrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

Json FindingJson(const Finding& f) {
  // The JSON library reads a list of pairs that start with strings as an object, and ordered_json
  // keeps the keys in the order written here.
  Json j = {{"file", f.path},
            {"version", f.version},
            {"rule", f.rule},
            {"severity", std::string(SeverityWord(f.severity))},
            {"message", f.message},
            {"table", OrNull(f.table)},
            {"statement", OrNull(f.statement)}};
  if (!f.ignored_because.empty()) j["reason"] = f.ignored_because;
  return j;
}

}  // namespace

std::vector<std::string> FindingLines(const LintReport& report) {
  std::vector<std::string> lines;
  for (const Finding& f : report.findings) {
    if (!f.ignored_because.empty()) continue;
    lines.push_back(f.path + ": " + f.rule + ": " +
                    std::string(SeverityWord(f.severity)) + ": " + f.message);
  }
  return lines;
}

std::vector<std::string> ProbeLines(const LintReport& report) {
  std::vector<std::string> lines;
  for (const ProbeReport& p : report.probes) {
    std::string algorithm = p.probe.algorithm;
    // LintTargets compares the probe's algorithm with lower-case "copy"; the line shows it in
    // capitals, as MySQL's clause is usually written.
    algorithm = AsciiUpperCase(algorithm);
    lines.push_back(p.path + ": MySQL runs " + p.probe.statement +
                    " with ALGORITHM=" + algorithm +
                    " (probed on an empty copy of " + p.probe.table + ")");
  }
  return lines;
}

std::string SummaryLine(const LintReport& report) {
  std::string text =
      "Lint of " + Counted(report.files, "migration file", "migration files");
  const std::string database =
      DatabaseName(report.db_type) + " " + report.version.text;
  text += report.connected ? " on " + database
                           : ", offline (" + database +
                                 " assumed, and every table over -lintRows "
                                 "rows)";
  const std::size_t errors = report.Count(Severity::kError);
  const std::size_t warnings = report.Count(Severity::kWarning);
  std::string found;
  if (errors > 0) found = Counted(errors, "error", "errors");
  if (warnings > 0) {
    // One error and two warnings give "1 error, 2 warnings"; warnings alone get no leading comma.
    found +=
        (found.empty() ? "" : ", ") + Counted(warnings, "warning", "warnings");
  }
  if (found.empty()) found = "no finding";
  text += ": " + found;
  if (const std::size_t ignored = report.Ignored(); ignored > 0) {
    // "more" appears only after findings that stand: "1 error; 1 more finding ignored by its
    // file", but "no finding; 2 findings ignored by their files".
    text += "; " + std::to_string(ignored) +
            (errors + warnings > 0 ? " more" : "") +
            (ignored == 1 ? " finding ignored by its file"
                          : " findings ignored by their files");
  }
  return text + ".";
}

std::string ReportJson(const LintReport& report) {
  // Made arrays explicitly, because a default Json is null and a report without findings would
  // then show null instead of [].
  Json findings = Json::array();
  Json ignored = Json::array();
  for (const Finding& f : report.findings) {
    (f.ignored_because.empty() ? findings : ignored).push_back(FindingJson(f));
  }
  Json probes = Json::array();
  for (const ProbeReport& p : report.probes) {
    probes.push_back({{"file", p.path},
                      {"version", p.version},
                      {"table", p.probe.table},
                      {"statement", p.probe.statement},
                      {"algorithm", p.probe.algorithm},
                      {"reason", OrNull(p.probe.reason)}});
  }
  Json doc = {
      {"database_type", std::string(DbTypeName(report.db_type))},
      {"connected", report.connected},
      {"server_version", report.version.text},
      {"version_assumed", !report.connected},
      {"row_limit", report.row_limit},
      {"files", report.files},
      {"findings", std::move(findings)},
      {"ignored", std::move(ignored)},
      {"probes", std::move(probes)},
      {"counts",
       {{"errors", report.Count(Severity::kError)},
        {"warnings", report.Count(Severity::kWarning)},
        {"ignored", report.Ignored()}}},
  };
  // Quoted SQL may hold bytes that are not valid UTF-8. The replace handler writes U+FFFD for
  // them, where the default strict handler would throw.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status LintVerdict(const LintReport& report, std::string_view where,
                   std::string_view then) {
  // Count leaves out ignored findings, so an error that its file ignores does not fail the lint.
  const std::size_t errors = report.Count(Severity::kError);
  if (errors == 0) return Status::Ok();
  return Status(ErrorKind::kLint,
                "Lint found " + Counted(errors, "error", "errors") + " " +
                    std::string(where) + ".\n" + std::string(then));
}

}  // namespace quillfen::lint
