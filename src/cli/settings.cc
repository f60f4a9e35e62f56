#include "cli/settings.h"

#include <array>
#include <utility>

#include "cli/build_info.h"
#include "cli/config_file.h"
#include "cli/setting_layers.h"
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

// Read after kResolvedFields, with no default and no normalising.
constexpr std::array<SettingDef, 2> kTlsSettings = {{
    {"SslMode", kFlagSslMode},
    {"SslRootCert", kFlagSslRootCert},
}};

}  // namespace

std::vector<SettingDef> DeclaredSettings() {
  std::vector<SettingDef> settings;
  for (const ResolvedField& f : kResolvedFields) {
    settings.push_back({f.name, f.flag});
  }
  settings.insert(settings.end(), kTlsSettings.begin(), kTlsSettings.end());
  return settings;
}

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

namespace {

// A whole number of seconds from flag `flag`, else its variable, else its
// default; a value that is none fails with the flag's usage error.
Result<std::chrono::seconds> Seconds(const FlagValues& flags,
                                     std::string_view flag,
                                     const Environment& env,
                                     std::string_view argv0) {
  std::string text = flags.Text(flag);
  if (text.empty() || text == DefaultOf(flag)) {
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
  std::string text = flags.Text(kFlagLockMode);
  if (text.empty() || text == DefaultOf(kFlagLockMode)) {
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

// An on/off flag, else its variable (1, t, true... / 0, f, false...).
Result<bool> OnOff(const FlagValues& flags, std::string_view flag,
                   const Environment& env) {
  if (flags.On(flag)) return true;
  const std::string name = EnvironmentName(flag);
  std::optional<std::string> text = Get(env, name);
  if (!text) return false;
  bool on = false;
  if (!ParseOnOff(*text, &on)) {
    return Status::Usage("invalid value \"" + *text + "\" for " + name +
                         ": true or false expected");
  }
  return on;
}

constexpr std::string_view kSslModes[] = {"disable", "prefer", "require",
                                          "verify-ca", "verify-full"};

Status CheckSslMode(const std::string& mode) {
  if (mode.empty()) return Status::Ok();
  for (std::string_view known : kSslModes) {
    if (mode == known) return Status::Ok();
  }
  return Status::Usage("invalid TLS mode \"" + mode +
                       "\": disable, prefer, require, verify-ca or "
                       "verify-full");
}

// "a,b" and "5432,5433": libpq's form for several servers, tried in turn.
// Refused for MySQL, whose client takes one server, and where libpq would
// pair the lists wrongly.
Status CheckServerLists(const Settings& s) {
  const std::string& hosts = s.config.DbHostname;
  const std::string& ports = s.config.DbPort;
  const bool listed = hosts.find(',') != std::string::npos ||
                      ports.find(',') != std::string::npos;
  const DbType type = DbTypeOf(s.config.DbType);
  if (!listed || type == DbType::kSQLite) return Status::Ok();
  if (type == DbType::kMySQL) {
    return Status::Usage(
        "lists of hosts or ports (-h a,b -port 5432,5433) are for "
        "PostgreSQL only: MySQL connects to one server.");
  }
  auto entries = [](const std::string& list) {
    std::size_t n = 1;
    for (char c : list) n += c == ',';
    return n;
  };
  const auto empty_entry = [](const std::string& list) {
    return list.starts_with(',') || list.ends_with(',') ||
           list.find(",,") != std::string::npos;
  };
  if (empty_entry(hosts) || empty_entry(ports)) {
    return Status::Usage("a list of hosts or ports has an empty entry: \"" +
                         (empty_entry(hosts) ? hosts : ports) + "\"");
  }
  const std::size_t ports_given = entries(ports);
  if (ports_given != 1 && ports_given != entries(hosts)) {
    return Status::Usage("-port lists " + std::to_string(ports_given) +
                         " ports for " + std::to_string(entries(hosts)) +
                         " hosts: give one port for all, or one per host.");
  }
  return Status::Ok();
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
      SettingLayers::Read(file, s.flags.Text(kFlagUrl), env);
  if (!layers.ok()) return layers.status();
  if (layers->flag_url_has_password()) {
    console.PrintStatusErr(
        Label::kInfo,
        "-url holds a password, which other users can read in the process "
        "list: give the URL in QUILLFEN_URL or DATABASE_URL instead.");
  }
  s.config = file;
  if (s.flags.On(kFlagPassword)) {
    KeepOutOfCoreDumps();
    QF_RETURN_IF_ERROR(ReadPassword(in, console, &s.config));
  } else {
    s.config.DbPassword = layers->Password();
    if (!s.config.DbPassword.empty()) KeepOutOfCoreDumps();
  }
  Result<bool> store_direct = OnOff(s.flags, kFlagStoreDirectSQL, env);
  if (!store_direct.ok()) return store_direct.status();
  if (*store_direct) s.config.StoreDirectSQL = "true";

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
        std::pair{kFlagStrictOrder, &s.strict_order}}) {
    Result<bool> on = OnOff(s.flags, flag, env);
    if (!on.ok()) return on.status();
    *target = *on;
  }

  s.schema_file = s.flags.Text(kFlagSchemaFile);
  if (s.schema_file.empty()) {
    s.schema_file = Get(env, EnvironmentName(kFlagSchemaFile)).value_or("");
  }

  std::vector<std::string> target_sources;
  for (const ResolvedField& f : kResolvedFields) {
    std::string flag_value = ApplyNormalise(f.normalise, s.flags.Text(f.flag));
    SettingLayers::Found below =
        layers->Lookup(f.field, f.name, NormaliserOf(f.normalise));
    s.config.*f.field =
        resolveValue(below.value, flag_value, DefaultOf(f.flag));
    const bool from_flag =
        !flag_value.empty() && flag_value != DefaultOf(f.flag);
    if (!from_flag &&
        (f.field == &Config::DbType || f.field == &Config::DbHostname ||
         f.field == &Config::DbName)) {
      target_sources.push_back(below.source);
    }
  }
  for (auto [field, tls] : {std::pair{&Config::SslMode, kTlsSettings[0]},
                            std::pair{&Config::SslRootCert, kTlsSettings[1]}}) {
    s.config.*field =
        resolveValue(layers->Lookup(field, tls.name, AsTyped).value,
                     s.flags.Text(tls.flag), "");
  }
  QF_RETURN_IF_ERROR(CheckSslMode(s.config.SslMode));
  if (s.rawDbType() == "sqlite3") {
    s.config.DbHostname.clear();
    s.config.DbPort.clear();
    s.config.DbUsername.clear();
    WipeSecret(s.config.DbPassword);
  }
  QF_RETURN_IF_ERROR(CheckServerLists(s));
  s.target_note = TargetNote(target_sources);
  s.db_type = DbTypeOf(s.config.DbType);
  // The last source of a password: what the client library would read
  // itself. libpq reads PGPASSWORD and ~/.pgpass; MySQL's does not read
  // MYSQL_PWD, so it is read here.
  if (s.db_type == DbType::kMySQL && s.config.DbPassword.empty()) {
    if (std::optional<std::string> pw = Get(env, "MYSQL_PWD")) {
      KeepOutOfCoreDumps();
      s.config.DbPassword = std::move(*pw);
    }
  }
  s.migration_format = ParseDocumentFormat(s.config.MigrationOutputFormat);
  s.argArray = std::move(cl->positionals);
  return s;
}

}  // namespace quillfen::cli
