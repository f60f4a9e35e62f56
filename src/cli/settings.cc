#include "cli/settings.h"

#include <array>
#include <utility>

#include "cli/build_info.h"
#include "cli/client_passwords.h"
#include "cli/config_file.h"
#include "cli/lint_settings.h"
#include "cli/live_settings.h"
#include "cli/setting_checks.h"
#include "cli/setting_layers.h"
#include "cli/url_password.h"
#include "common/ascii.h"
#include "platform/secrets.h"
#include "platform/terminal.h"

namespace quillfen::cli {
namespace {

enum class Normalise { kNone, kLower, kMigDir };

struct ResolvedField {
  std::string Config::*field;
  std::string_view name;  // in the configuration file
  std::string_view flag;
  Normalise normalise;
};

// Resolution order.
constexpr std::array<ResolvedField, 13> kResolvedFields = {{
    {&Config::AutoAddColumns, "AutoAddColumns", kFlagAutoAddColumns,
     Normalise::kNone},
    {&Config::DbHostname, "DbHostname", kFlagHost, Normalise::kNone},
    {&Config::DbName, "DbName", kFlagDbName, Normalise::kNone},
    {&Config::DbPort, "DbPort", kFlagPort, Normalise::kNone},
    {&Config::DbType, "DbType", kFlagDbType, Normalise::kNone},
    {&Config::DbUsername, "DbUsername", kFlagUser, Normalise::kNone},
    {&Config::IndexPrefix, "IndexPrefix", kFlagIndexPrefix, Normalise::kNone},
    {&Config::IndexSuffix, "IndexSuffix", kFlagIndexSuffix, Normalise::kNone},
    {&Config::MigrationDirectory, "MigrationDirectory", kFlagMigDir,
     Normalise::kMigDir},
    {&Config::MigrationFileExtension, "MigrationFileExtension",
     kFlagMigFileExtn, Normalise::kNone},
    {&Config::MigrationFilePrefix, "MigrationFilePrefix", kFlagMigFilePrefix,
     Normalise::kNone},
    {&Config::MigrationOutputFormat, "MigrationOutputFormat", kFlagMigOutput,
     Normalise::kLower},
    {&Config::MigrationTableName, "MigrationTableName", kFlagMigTableName,
     Normalise::kLower},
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
  console.WritePrompt("Enter DB Password : ");
  Result<std::string> password = ReadSecretLine(in, console.prompt_stream());
  if (!password.ok()) return password.status();
  config->DbPassword = std::move(password).value();
  return Status::Ok();
}

// -autoCreate when given, else QUILLFEN_AUTOCREATE, else the configuration
// file's AutoCreate, else off; `config->AutoCreate` says what was chosen
// ("true" or "false") when the flag or the variable chose it, so that
// "create conf" keeps it.
Status ResolveAutoCreate(const FlagValues& flags, const Environment& env,
                         DocumentFormat file_format, Config* config, bool* on) {
  const std::string name = EnvironmentName(kFlagAutoCreate);
  if (flags.Given(kFlagAutoCreate)) {
    *on = flags.On(kFlagAutoCreate);
  } else if (std::optional<std::string> text = Get(env, name)) {
    if (!ParseOnOff(*text, on)) {
      return Status::Usage("invalid value \"" + *text + "\" for " + name +
                           ": true or false expected");
    }
  } else if (!config->AutoCreate.empty()) {
    if (!ParseOnOff(config->AutoCreate, on)) {
      return Status(
          ErrorKind::kConfigFile,
          std::string("configuration file unusable: ") +
              (file_format == DocumentFormat::kJson ? kJsonConfigFile
                                                    : kXmlConfigFile) +
              ": AutoCreate is \"" + config->AutoCreate +
              "\": true or false expected");
    }
    return Status::Ok();
  } else {
    *on = false;
    return Status::Ok();
  }
  config->AutoCreate = *on ? "true" : "false";
  return Status::Ok();
}

// Read after kResolvedFields, with no default and no normalising.
constexpr std::array<SettingDef, 2> kTlsSettings = {{
    {"SslMode", kFlagSslMode},
    {"SslRootCert", kFlagSslRootCert},
}};
constexpr SettingDef kSchemaSetting = {"Schema", kFlagSchema};

}  // namespace

std::vector<SettingDef> DeclaredSettings() {
  std::vector<SettingDef> settings;
  for (const ResolvedField& f : kResolvedFields) {
    settings.push_back({f.name, f.flag});
  }
  settings.insert(settings.end(), kTlsSettings.begin(), kTlsSettings.end());
  settings.push_back(kSchemaSetting);
  return settings;
}

std::string resolveValue(const std::string& originalValue,
                         const std::string& overwriteValue,
                         const std::string& defValue) {
  if (!overwriteValue.empty()) return overwriteValue;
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

namespace {

// The value of flag `flag` when it was given with one, its default value
// included; "" when it was not given or given empty.
std::string GivenText(const FlagValues& flags, std::string_view flag) {
  return flags.Given(flag) ? flags.Text(flag) : std::string();
}

// A whole number of seconds from flag `flag`, else its variable, else its
// default; a value that is none fails with the flag's usage error.
Result<std::chrono::seconds> Seconds(const FlagValues& flags,
                                     std::string_view flag,
                                     const Environment& env,
                                     std::string_view argv0) {
  std::string text = GivenText(flags, flag);
  if (text.empty()) {
    text = Get(env, EnvironmentName(flag)).value_or(DefaultOf(flag));
  }
  std::optional<std::chrono::seconds> seconds = ParseLockTimeout(text);
  if (!seconds) {
    return Status(ErrorKind::kFlags,
                  "invalid value \"" + text + "\" for -" + std::string(flag) +
                      ": a whole number of seconds expected\n" +
                      UsageListing(argv0));
  }
  return *seconds;
}

// -lockMode, else QUILLFEN_LOCKMODE, else auto.
Result<LockMode> LockModeOf(const FlagValues& flags, const Environment& env,
                            std::string_view argv0) {
  std::string text = GivenText(flags, kFlagLockMode);
  if (text.empty()) {
    text = Get(env, EnvironmentName(kFlagLockMode))
               .value_or(std::string(DefaultOf(kFlagLockMode)));
  }
  if (text == "auto") return LockMode::kAuto;
  if (text == "session") return LockMode::kSession;
  if (text == "table") return LockMode::kTable;
  return Status(ErrorKind::kFlags,
                "invalid value \"" + text +
                    "\" for -lockMode: auto, session or table expected\n" +
                    UsageListing(argv0));
}

// An on/off flag as given, else its variable (1, t, true... / 0, f,
// false...); nullopt when neither says.
Result<std::optional<bool>> OnOff(const FlagValues& flags,
                                  std::string_view flag,
                                  const Environment& env) {
  if (flags.Given(flag)) return std::optional<bool>(flags.On(flag));
  const std::string name = EnvironmentName(flag);
  std::optional<std::string> text = Get(env, name);
  if (!text) return std::optional<bool>();
  bool on = false;
  if (!ParseOnOff(*text, &on)) {
    return Status::Usage("invalid value \"" + *text + "\" for " + name +
                         ": true or false expected");
  }
  return std::optional<bool>(on);
}

std::string Normalised(Normalise how, std::string value) {
  return ApplyNormalise(how, std::move(value));
}
std::string AsTyped(std::string value) { return value; }
std::string Lower(std::string value) {
  return Normalised(Normalise::kLower, std::move(value));
}
std::string MigDir(std::string value) {
  return Normalised(Normalise::kMigDir, std::move(value));
}
using Normaliser = std::string (*)(std::string);
Normaliser NormaliserOf(Normalise how) {
  switch (how) {
    case Normalise::kNone:
      return AsTyped;
    case Normalise::kLower:
      return Lower;
    case Normalise::kMigDir:
      return MigDir;
  }
  return AsTyped;
}

// What says which database the run talks to, when it is not the flags and
// the configuration file alone: one line for the actions that connect.
std::string TargetNote(const std::vector<std::string>& sources) {
  std::string from;
  for (const std::string& source : sources) {
    if (source.empty() || source == "the configuration file") continue;
    if (from.find(source) != std::string::npos) continue;
    from += (from.empty() ? "" : " and ") + source;
  }
  if (from.empty()) return "";
  return "Connecting to the database set by " + from + ".";
}

}  // namespace

Result<Settings> initializeDefaults(const std::vector<std::string>& argv,
                                    std::istream& in, Console& console,
                                    const Environment& env) {
  Settings s;
  std::string argv0 = argv.empty() ? "" : argv[0];
  std::vector<std::string> args;
  if (!argv.empty()) args.assign(argv.begin() + 1, argv.end());
  Result<CommandLine> cl = ParseFlags(args, argv0);
  // help and version explain the tool itself: no configuration file, no
  // setting from the environment and no password is read for them, so a
  // broken one cannot keep them from answering.
  const bool about_the_tool =
      cl.ok() && !cl->positionals.empty() &&
      (cl->positionals[0] == "help" || cl->positionals[0] == "version");
  Config file;
  const WipedAtScopeEnd file_password(file.DbPassword);  // s.config has it
  if (!about_the_tool) {
    QF_RETURN_IF_ERROR(checkConfigFileExists(&file, &s.currentConfFileFormat));
    if (!file.DbPassword.empty()) KeepOutOfCoreDumps();
  }
  if (!cl.ok()) return cl.status();
  s.flags = cl->flags;
  Result<ColourMode> colour = ChooseColourMode(s.flags, env, argv0);
  if (!colour.ok()) return colour.status();
  s.colour_mode = *colour;

  if (s.flags.On(kFlagVersion)) {
    console.PrintStatus(Label::kInfo, VersionBanner());
    if (cl->positionals.empty()) {
      s.banner_only = true;
      return s;
    }
  }
  if (about_the_tool) {
    s.argArray = std::move(cl->positionals);
    return s;
  }
  Result<SettingLayers> layers =
      SettingLayers::Read(file, GivenText(s.flags, kFlagUrl), env);
  if (!layers.ok()) return layers.status();
  if (layers->flag_url_has_password()) {
    console.PrintStatusErr(
        Label::kInfo,
        "-url holds a password, which other users can read in the process "
        "list: give the URL in QUILLFEN_URL or DATABASE_URL instead.");
  }
  if (!layers->FromUrl(&Config::DbPassword).empty()) KeepOutOfCoreDumps();
  s.config = file;
  const bool prompted = s.flags.On(kFlagPassword);
  if (prompted) {
    KeepOutOfCoreDumps();
    QF_RETURN_IF_ERROR(ReadPassword(in, console, &s.config));
  }
  Result<std::optional<bool>> store_direct =
      OnOff(s.flags, kFlagStoreDirectSQL, env);
  if (!store_direct.ok()) return store_direct.status();
  if (store_direct->has_value()) {
    s.config.StoreDirectSQL = **store_direct ? "true" : "";
  }

  Result<std::chrono::seconds> lock =
      Seconds(s.flags, kFlagLockTimeout, env, argv0);
  if (!lock.ok()) return lock.status();
  s.lock_timeout = *lock;
  Result<LockMode> mode = LockModeOf(s.flags, env, argv0);
  if (!mode.ok()) return mode.status();
  s.lock_mode = *mode;
  Result<std::chrono::seconds> lease =
      Seconds(s.flags, kFlagLockLease, env, argv0);
  if (!lease.ok()) return lease.status();
  if (lease->count() == 0) {
    return Status(ErrorKind::kFlags,
                  "invalid value \"0\" for -lockLease: a lease of at least "
                  "one second expected\n" +
                      UsageListing(argv0));
  }
  s.lock_lease = *lease;
  Result<std::chrono::seconds> wait =
      Seconds(s.flags, kFlagWaitTimeout, env, argv0);
  if (!wait.ok()) return wait.status();
  s.wait_timeout = *wait;
  for (auto [flag, target] :
       {std::pair{kFlagNoTransaction, &s.no_transaction},
        std::pair{kFlagDryRun, &s.dry_run},
        std::pair{kFlagRehearse, &s.rehearse},
        std::pair{kFlagSingleTransaction, &s.single_transaction},
        std::pair{kFlagAllowModified, &s.allow_modified},
        std::pair{kFlagStrictOrder, &s.strict_order},
        std::pair{kFlagQuiet, &s.quiet}}) {
    Result<std::optional<bool>> on = OnOff(s.flags, flag, env);
    if (!on.ok()) return on.status();
    *target = on->value_or(false);
  }
  QF_RETURN_IF_ERROR(ResolveAutoCreate(s.flags, env, s.currentConfFileFormat,
                                       &s.config, &s.auto_create));

  QF_RETURN_IF_ERROR(ReadLintFlags(s.flags, env, argv0, &s));
  QF_RETURN_IF_ERROR(ReadLiveFlags(s.flags, env, argv0, &s));

  s.schema_file = s.flags.Text(kFlagSchemaFile);
  if (s.schema_file.empty()) {
    s.schema_file = Get(env, EnvironmentName(kFlagSchemaFile)).value_or("");
  }

  std::vector<std::string> target_sources;
  std::string db_type_source;
  UrlServerCheck url_server(*layers);
  for (const ResolvedField& f : kResolvedFields) {
    const std::string flag_value =
        ApplyNormalise(f.normalise, GivenText(s.flags, f.flag));
    SettingLayers::Found below =
        layers->Lookup(f.field, f.name, NormaliserOf(f.normalise));
    s.config.*f.field =
        resolveValue(below.value, flag_value, DefaultOf(f.flag));
    const bool from_flag = !flag_value.empty();
    if (!from_flag &&
        (f.field == &Config::DbType || f.field == &Config::DbHostname ||
         f.field == &Config::DbName)) {
      target_sources.push_back(below.source);
    }
    const std::string source =
        from_flag ? "-" + std::string(f.flag) : below.source;
    if (f.field == &Config::DbType) db_type_source = source;
    url_server.Record(f.field, s.config.*f.field, source,
                      from_flag || below.above_url);
  }
  Result<DbType> type = DbTypeSetting(
      s.config.DbType, db_type_source,
      s.currentConfFileFormat == DocumentFormat::kJson ? kJsonConfigFile
                                                       : kXmlConfigFile,
      argv0);
  if (!type.ok()) return type.status();
  s.db_type = *type;
  s.config.DbType = std::string(DbTypeName(*type));
  for (auto [field, tls] : {std::pair{&Config::SslMode, kTlsSettings[0]},
                            std::pair{&Config::SslRootCert, kTlsSettings[1]}}) {
    SettingLayers::Found below = layers->Lookup(field, tls.name, AsTyped);
    const std::string flag_value = GivenText(s.flags, tls.flag);
    s.config.*field = resolveValue(below.value, flag_value, "");
    if (field != &Config::SslMode) continue;
    Status mode = CheckSslMode(s.config.SslMode, s.db_type);
    // A URL's parameters stop only the actions that connect.
    if (!mode.ok() && flag_value.empty() &&
        below.source == layers->url_source()) {
      s.url_problem = mode.WithPrefix(below.source + ": ");
      s.config.SslMode.clear();
    } else {
      QF_RETURN_IF_ERROR(mode);
    }
  }
  // Which database may take it is for the actions that connect to say
  // (CheckSchemaSetting): a fleet's own settings name no database.
  s.config.Schema = resolveValue(
      layers->Lookup(&Config::Schema, kSchemaSetting.name, AsTyped).value,
      GivenText(s.flags, kSchemaSetting.flag), "");
  if (!prompted) {
    s.config.DbPassword = layers->Password(url_server.PasswordGoes());
    if (!s.config.DbPassword.empty()) KeepOutOfCoreDumps();
  }
  if (s.flags.Given(kFlagDbType) &&
      ParseDbType(s.flags.Text(kFlagDbType)) == DbType::kSQLite) {
    s.config.DbHostname.clear();
    s.config.DbPort.clear();
    s.config.DbUsername.clear();
    WipeSecret(s.config.DbPassword);
  }
  QF_RETURN_IF_ERROR(
      CheckServerLists(s.config.DbHostname, s.config.DbPort, s.db_type));
  s.target_note = TargetNote(target_sources);
  if (!prompted && s.db_type != DbType::kSQLite) {
    if (std::string note = url_server.Note(); !note.empty()) {
      s.url_notes.push_back(std::move(note));
    }
  }
  if (std::string note = layers->IgnoredParametersNote(); !note.empty()) {
    s.url_notes.push_back(std::move(note));
  }
  if (s.url_problem.ok()) s.url_problem = layers->parameter_problem();
  s.config.LibpqOptions = layers->libpq_options();
  // A URL's password, passfile or service (whose file may hold one) is read
  // by libpq into memory quillfen cannot wipe.
  for (const PostgresOption& o : s.config.LibpqOptions) {
    if (o.keyword.find("password") != std::string::npos ||
        o.keyword == "passfile" || o.keyword == "service") {
      KeepOutOfCoreDumps();
    }
  }
  // The last source of a password: what the client library would read
  // itself. libpq reads PGPASSWORD and ~/.pgpass; MySQL's does not read
  // MYSQL_PWD, so it is read here.
  if (s.db_type == DbType::kMySQL && s.config.DbPassword.empty()) {
    if (std::optional<std::string> pw = Get(env, "MYSQL_PWD")) {
      KeepOutOfCoreDumps();
      s.config.DbPassword = std::move(*pw);
    }
  }
  // Decided before any connection is made: libpq reads its password when
  // it connects, into memory quillfen cannot wipe.
  if (s.db_type == DbType::kPostgres && PostgresMayReadPassword(env)) {
    KeepOutOfCoreDumps();
  }
  s.migration_format = ParseDocumentFormat(s.config.MigrationOutputFormat);
  s.argArray = std::move(cl->positionals);
  return s;
}

}  // namespace quillfen::cli
