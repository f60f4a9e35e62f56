#include "cli/lint_settings.h"

#include "cli/setting_layers.h"

namespace quillfen::cli {
namespace {

// The flag's value, else its variable, else its default.
std::string ValueOf(const FlagValues& flags, std::string_view flag,
                    const Environment& env) {
  std::string text = flags.Text(flag);
  std::string fallback;
  for (const FlagDef& f : DeclaredFlags()) {
    if (f.name == flag) fallback = std::string(f.default_value);
  }
  if (text.empty() || text == fallback) {
    text = Get(env, EnvironmentName(flag)).value_or(fallback);
  }
  return text;
}

Status Invalid(const std::string& text, std::string_view flag,
               std::string_view expected, std::string_view argv0) {
  return Status(ErrorKind::kFlags, "invalid value \"" + text + "\" for -" +
                                       std::string(flag) + ": " +
                                       std::string(expected) + " expected\n" +
                                       UsageListing(argv0));
}

}  // namespace

Status ReadLintFlags(const FlagValues& flags, const Environment& env,
                     std::string_view argv0, Settings* s) {
  const std::string mode = ValueOf(flags, kFlagLint, env);
  if (mode == "off") {
    s->lint_mode = LintMode::kOff;
  } else if (mode == "warn") {
    s->lint_mode = LintMode::kWarn;
  } else if (mode == "error") {
    s->lint_mode = LintMode::kError;
  } else {
    return Invalid(mode, kFlagLint, "off, warn or error", argv0);
  }
  const std::string rows = ValueOf(flags, kFlagLintRows, env);
  // Up to 18 digits: a count of rows that fits the type.
  if (rows.empty() || rows.size() > 18 ||
      rows.find_first_not_of("0123456789") != std::string::npos) {
    return Invalid(rows, kFlagLintRows, "a whole number of rows", argv0);
  }
  s->lint_rows = std::stoll(rows);
  s->trace_file = ValueOf(flags, kFlagTrace, env);
  return Status::Ok();
}

Status CheckTrace(const Settings& s) {
  if (s.trace_file.empty()) return Status::Ok();
  if (!s.rehearse) {
    return Status::Usage(
        "-trace writes the trace of a rehearsal: give it with -rehearse.");
  }
  if (s.db_type != DbType::kPostgres) {
    return Status::Usage(
        "-trace needs PostgreSQL: only its pg_locks and pg_class tell which "
        "locks a statement takes and whether it rewrites a table.");
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
