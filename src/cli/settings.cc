#include "cli/settings.h"

#include <array>
#include <cctype>

#include "cli/config_file.h"
#include "common/ascii.h"
#include "platform/secrets.h"
#include "platform/terminal.h"

namespace quillfen::cli {
namespace {

enum class Normalise { kNone, kLower, kMigDir };

struct ResolvedField {
  std::string Config::*field;
  std::string_view flag;
  Normalise normalise;
};

// Resolution order.
constexpr std::array<ResolvedField, 13> kResolvedFields = {{
    {&Config::AutoAddColumns, kFlagAutoAddColumns, Normalise::kNone},
    {&Config::DbHostname, kFlagHost, Normalise::kNone},
    {&Config::DbName, kFlagDbName, Normalise::kNone},
    {&Config::DbPort, kFlagPort, Normalise::kNone},
    {&Config::DbType, kFlagDbType, Normalise::kNone},
    {&Config::DbUsername, kFlagUser, Normalise::kNone},
    {&Config::IndexPrefix, kFlagIndexPrefix, Normalise::kNone},
    {&Config::IndexSuffix, kFlagIndexSuffix, Normalise::kNone},
    {&Config::MigrationDirectory, kFlagMigDir, Normalise::kMigDir},
    {&Config::MigrationFileExtension, kFlagMigFileExtn, Normalise::kNone},
    {&Config::MigrationFilePrefix, kFlagMigFilePrefix, Normalise::kNone},
    {&Config::MigrationOutputFormat, kFlagMigOutput, Normalise::kLower},
    {&Config::MigrationTableName, kFlagMigTableName, Normalise::kLower},
}};

std::string DefaultOf(std::string_view flag) {
  for (const FlagDef& f : DeclaredFlags()) {
    if (f.name == flag) return std::string(f.default_value);
  }
  return "";
}

std::string ApplyNormalise(Normalise how, std::string value) {
  switch (how) {
    case Normalise::kNone:
      return value;
    case Normalise::kLower:
      return AsciiLowerCase(value);
    case Normalise::kMigDir:
      return NormaliseMigDir(value);
  }
  return value;
}

Status ReadPassword(std::istream& in, Console& console, Config* config) {
  console.Write("Enter DB Password : ");
  console.Flush();
  Result<std::string> password = ReadSecretLine(in, console.out());
  if (!password.ok()) return password.status();
  config->DbPassword = std::move(password).value();
  return Status::Ok();
}

}  // namespace

std::string resolveValue(const std::string& originalValue,
                         const std::string& overwriteValue,
                         const std::string& defValue) {
  if (!overwriteValue.empty() && overwriteValue != defValue) {
    return overwriteValue;
  }
  if (!originalValue.empty()) return originalValue;
  return defValue;
}

std::optional<std::chrono::seconds> ParseLockTimeout(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  return std::chrono::seconds(seconds);
}

std::string NormaliseMigDir(const std::string& value) {
  if (value.empty()) return value;
  size_t end = value.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  return value.substr(0, end + 1) + "/";
}

Result<Settings> initializeDefaults(const std::vector<std::string>& argv,
                                    std::istream& in, Console& console) {
  Settings s;
  QF_RETURN_IF_ERROR(
      checkConfigFileExists(&s.config, &s.currentConfFileFormat));
  if (!s.config.DbPassword.empty()) KeepOutOfCoreDumps();

  std::string argv0 = argv.empty() ? "" : argv[0];
  std::vector<std::string> args;
  if (!argv.empty()) args.assign(argv.begin() + 1, argv.end());
  Result<CommandLine> cl = ParseFlags(args, argv0);
  if (!cl.ok()) return cl.status();
  s.flags = cl->flags;

  if (s.flags.On(kFlagVersion)) {
    console.PrintStatus(Label::kInfo, "quillfen version 0.4");
    if (cl->positionals.empty()) {
      s.banner_only = true;
      return s;
    }
  }
  if (s.flags.On(kFlagPassword)) {
    KeepOutOfCoreDumps();
    QF_RETURN_IF_ERROR(ReadPassword(in, console, &s.config));
  }
  if (s.flags.On(kFlagStoreDirectSQL)) s.config.StoreDirectSQL = "true";
  // Given as the empty text, like the other text flags, it counts as not
  // given.
  const std::string timeout = s.flags.Text(kFlagLockTimeout).empty()
                                  ? DefaultOf(kFlagLockTimeout)
                                  : s.flags.Text(kFlagLockTimeout);
  std::optional<std::chrono::seconds> seconds = ParseLockTimeout(timeout);
  if (!seconds) {
    return Status(ErrorKind::kFlags,
                  "invalid value \"" + timeout +
                      "\" for -lockTimeout: a whole number of seconds "
                      "expected\n" +
                      UsageListing(argv0));
  }
  s.lock_timeout = *seconds;
  s.no_transaction = s.flags.On(kFlagNoTransaction);

  for (const ResolvedField& f : kResolvedFields) {
    std::string flag_value = ApplyNormalise(f.normalise, s.flags.Text(f.flag));
    s.config.*f.field =
        resolveValue(s.config.*f.field, flag_value, DefaultOf(f.flag));
  }
  if (s.rawDbType() == "sqlite3") {
    s.config.DbHostname.clear();
    s.config.DbPort.clear();
    s.config.DbUsername.clear();
    WipeSecret(s.config.DbPassword);
  }
  s.db_type = DbTypeOf(s.config.DbType);
  s.migration_format = ParseDocumentFormat(s.config.MigrationOutputFormat);
  s.argArray = std::move(cl->positionals);
  return s;
}

}  // namespace quillfen::cli
