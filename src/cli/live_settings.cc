/*
 * Fills the live-database fields of Settings, taking a given flag first and its environment
 * variable next. Numbers go through ValueOf, which falls back on the flag table's default; on/off
 * values go through ReadOnOff, which falls back on false without asking the table. ReadLiveFlags
 * stops at the first bad value, so the fields read before it are already changed when it fails.
 */
#include "cli/live_settings.h"

#include "cli/setting_layers.h"

namespace quillfen::cli {
namespace {

// The most retries a run takes: the waits double, so more would wait for
// days.
constexpr int kMostRetries = 100;

std::string DefaultOf(std::string_view flag) {
  for (const FlagDef& f : DeclaredFlags()) {
    if (f.name == flag) return std::string(f.default_value);
  }
  return "";
}

// The flag's value when given with one, else its variable, else its
// default.
std::string ValueOf(const FlagValues& flags, std::string_view flag,
                    const Environment& env) {
  // A flag given with empty text, as in "-dbLockTimeout=", counts as not given and falls through
  // to the variable.
  if (flags.Given(flag) && !flags.Text(flag).empty()) return flags.Text(flag);
  return Get(env, EnvironmentName(flag)).value_or(DefaultOf(flag));
}

Status Invalid(const std::string& text, std::string_view flag,
               std::string_view expected, std::string_view argv0) {
  return Status(ErrorKind::kFlags, "invalid value \"" + text + "\" for -" +
                                       std::string(flag) + ": " +
                                       std::string(expected) + " expected\n" +
                                       UsageListing(argv0));
}

Status ReadSeconds(const FlagValues& flags, std::string_view flag,
                   const Environment& env, std::string_view argv0,
                   std::chrono::seconds* out) {
  const std::string text = ValueOf(flags, flag, env);
  // `out` is written only once the text has parsed, so a bad value leaves the field as it was.
  std::optional<std::chrono::seconds> seconds = ParseLockTimeout(text);
  if (!seconds) {
    return Invalid(text, flag, "a whole number of seconds", argv0);
  }
  *out = *seconds;
  return Status::Ok();
}

Status ReadOnOff(const FlagValues& flags, std::string_view flag,
                 const Environment& env, bool* out) {
  // Returns before the variable is looked at, so a bad variable does no harm when the flag is
  // given.
  if (flags.Given(flag)) {
    *out = flags.On(flag);
    return Status::Ok();
  }
  const std::string name = EnvironmentName(flag);
  std::optional<std::string> text = Get(env, name);
  if (!text) {
    *out = false;
    return Status::Ok();
  }
  if (!ParseOnOff(*text, out)) {
    // Names the variable, not the flag, since only the variable's text can get here.
    return Status::Usage("invalid value \"" + *text + "\" for " + name +
                         ": true or false expected");
  }
  return Status::Ok();
}

}  // namespace

Status ReadLiveFlags(const FlagValues& flags, const Environment& env,
                     std::string_view argv0, Settings* s) {
  QF_RETURN_IF_ERROR(
      ReadSeconds(flags, kFlagDbLockTimeout, env, argv0, &s->db_lock_timeout));
  QF_RETURN_IF_ERROR(ReadSeconds(flags, kFlagStatementTimeout, env, argv0,
                                 &s->statement_timeout));
  const std::string retries = ValueOf(flags, kFlagDbLockRetries, env);
  // The seconds parser serves as a reader of whole numbers; its result is a count here. 100 passes
  // and 101 is refused. The message spells the limit out, so it must change together with
  // kMostRetries.
  std::optional<std::chrono::seconds> count = ParseLockTimeout(retries);
  if (!count || count->count() > kMostRetries) {
    return Invalid(retries, kFlagDbLockRetries,
                   "a whole number of retries from 0 to 100", argv0);
  }
  // The limit checked above keeps the count well within an int.
  s->db_lock_retries = static_cast<int>(count->count());
  QF_RETURN_IF_ERROR(
      ReadOnOff(flags, kFlagNoTableCopy, env, &s->no_table_copy));
  return ReadOnOff(flags, kFlagOnline, env, &s->online);
}

}  // namespace quillfen::cli
