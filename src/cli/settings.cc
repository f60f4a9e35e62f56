#include "cli/settings.h"

#include <utility>

#include "cli/build_info.h"
#include "cli/client_passwords.h"
#include "cli/config_file.h"
#include "cli/setting_checks.h"
#include "cli/setting_layers.h"
#include "cli/setting_table.h"
#include "cli/url_password.h"
#include "platform/secrets.h"
#include "platform/terminal.h"

namespace quillfen::cli {
namespace {

Result<Secret> ReadPassword(std::istream& in, Console& console) {
  console.WritePrompt("Enter DB Password : ");
  return ReadSecretLine(in, console.prompt_stream());
}

// What says which database the run talks to, when it is not the flags and
// the configuration file alone: one line for the actions that connect.
std::string TargetNote(const std::vector<std::string>& sources) {
  std::string from;
  for (const std::string& source : sources) {
    if (source.empty() || source == "the configuration file") continue;
    // Names a shared source once: when host, name and type come from DATABASE_URL, it appears a
    // single time.
    if (from.find(source) != std::string::npos) continue;
    from += (from.empty() ? "" : " and ") + source;
  }
  if (from.empty()) return "";
  return "Connecting to the database set by " + from + ".";
}

// The configuration file into `s` (its password taken apart); the file's
// settings are where the setting table starts from.
Result<Secret> ReadConfigFile(Settings& s) {
  Config file;
  QF_RETURN_IF_ERROR(checkConfigFileExists(&file, &s.currentConfFileFormat));
  Secret password = Secret::TakeFrom(&file.DbPassword);
  if (!password.empty()) KeepOutOfCoreDumps();
  s.config = std::move(file);
  return password;
}

// The password when -p did not give one: the layers' (the URL's only for
// its own server), else MySQL's MYSQL_PWD, which its client library does
// not read itself.
void TakePassword(SettingLayers& layers, const UrlServerCheck& url_server,
                  const Environment& env, Settings& s) {
  s.password = layers.TakePassword(url_server.PasswordGoes());
  if (s.db_type == DbType::kMySQL && s.password.empty()) {
    s.password = GetSecret(env, "MYSQL_PWD");
  }
  if (!s.password.empty()) KeepOutOfCoreDumps();
}

// What a client library reads itself, into memory quillfen cannot wipe:
// libpq a URL's password, passfile or service (whose file may hold one),
// and, when it connects, PGPASSWORD and ~/.pgpass. Decided before any
// connection is made.
void KeepClientPasswordsOutOfDumps(const Environment& env, const Settings& s) {
  for (const PostgresOption& o : s.config.LibpqOptions) {
    if (o.keyword.find("password") != std::string::npos ||
        o.keyword == "passfile" || o.keyword == "service") {
      KeepOutOfCoreDumps();
    }
  }
  if (s.db_type == DbType::kPostgres && PostgresMayReadPassword(env)) {
    KeepOutOfCoreDumps();
  }
}

// -dbType naming a database without a server clears what only a server
// takes, the password included; the settings of a variable or the file
// stay as they are.
void ClearServerSettings(Settings& s) {
  const std::optional<DbType> typed = ParseDbType(s.flags.Text(kFlagDbType));
  if (!s.flags.Given(kFlagDbType) || !typed || FactsOf(*typed).has_server) {
    return;
  }
  s.config.DbHostname.clear();
  s.config.DbPort.clear();
  s.config.DbUsername.clear();
  s.port_given = false;
  s.password = Secret();
}

// After the table: the password, the database's checks and the notes of
// the actions that connect.
Status Complete(SettingLayers& layers, Resolution& r, bool prompted,
                const Environment& env) {
  Settings& s = r.settings;
  if (!prompted) TakePassword(layers, r.url_server, env, s);
  ClearServerSettings(s);
  QF_RETURN_IF_ERROR(
      CheckServerLists(s.config.DbHostname, s.config.DbPort, s.db_type));
  s.target_note = TargetNote(r.target_sources);
  if (!prompted && FactsOf(s.db_type).has_server) {
    if (std::string note = r.url_server.Note(); !note.empty()) {
      s.url_notes.push_back(std::move(note));
    }
  }
  if (std::string note = layers.IgnoredParametersNote(); !note.empty()) {
    s.url_notes.push_back(std::move(note));
  }
  if (s.url_problem.ok()) s.url_problem = layers.parameter_problem();
  s.config.LibpqOptions = layers.libpq_options();
  KeepClientPasswordsOutOfDumps(env, s);
  return Status::Ok();
}

// Everything after the flags, for the actions that are not about the tool.
// `file_password` is the configuration file's.
Status ResolveForAction(std::string_view argv0, std::istream& in,
                        Console& console, const Environment& env,
                        Secret file_password, Settings& s) {
  // -url's value is read once, here, and wiped from the flags.
  std::string url = s.flags.Given(kFlagUrl) ? s.flags.Text(kFlagUrl) : "";
  const WipedAtScopeEnd url_text(url);
  if (s.flags.Given(kFlagUrl)) s.flags.Set(kFlagUrl, "");
  QF_ASSIGN_OR_RETURN(
      SettingLayers layers,
      SettingLayers::Read(s.config, std::move(file_password), url, env));
  if (layers.flag_url_has_password()) {
    console.PrintStatusErr(
        Label::kInfo,
        "-url holds a password, which other users can read in the process "
        "list: give the URL in QUILLFEN_URL or DATABASE_URL instead.");
  }
  if (layers.url_has_password()) KeepOutOfCoreDumps();
  const bool prompted = s.flags.On(kFlagPassword);
  if (prompted) {
    KeepOutOfCoreDumps();
    QF_ASSIGN_OR_RETURN(s.password, ReadPassword(in, console));
  }
  UrlServerCheck url_server(layers);
  Resolution r{s,
               layers,
               url_server,
               argv0,
               s.currentConfFileFormat == DocumentFormat::kJson
                   ? kJsonConfigFile
                   : kXmlConfigFile,
               {}};
  QF_RETURN_IF_ERROR(ResolveSettings(s.flags, env, r));
  return Complete(layers, r, prompted, env);
}

}  // namespace

std::string resolveValue(const std::string& originalValue,
                         const std::string& overwriteValue,
                         const std::string& defValue) {
  if (!overwriteValue.empty()) return overwriteValue;
  if (!originalValue.empty()) return originalValue;
  return defValue;
}

Result<Settings> initializeDefaults(const std::vector<std::string>& argv,
                                    std::istream& in, Console& console,
                                    const Environment& env) {
  Settings s;
  const std::string argv0 = argv.empty() ? "" : argv[0];
  std::vector<std::string> args;
  if (!argv.empty()) args.assign(argv.begin() + 1, argv.end());
  Result<CommandLine> cl = ParseFlags(args, argv0);
  for (std::string& arg : args) WipeSecret(arg);  // -url's may hold one
  // help and version explain the tool itself: no configuration file, no
  // setting from the environment and no password is read for them, so a
  // broken one cannot keep them from answering.
  const bool about_the_tool =
      cl.ok() && !cl->positionals.empty() &&
      (cl->positionals[0] == "help" || cl->positionals[0] == "version");
  Secret file_password;
  if (!about_the_tool) {  // its errors come before the flags'
    QF_ASSIGN_OR_RETURN(file_password, ReadConfigFile(s));
  }
  if (!cl.ok()) return cl.status();
  s.flags = std::move(cl->flags);
  s.argArray = std::move(cl->positionals);
  QF_ASSIGN_OR_RETURN(ColourMode colour, ChooseColourMode(s.flags, env, argv0));
  s.colour_mode = colour;
  if (s.flags.On(kFlagVersion)) {
    console.PrintStatus(Label::kInfo, VersionBanner());
    if (s.argArray.empty()) {
      s.banner_only = true;
      return s;
    }
  }
  if (about_the_tool) return s;
  QF_RETURN_IF_ERROR(
      ResolveForAction(argv0, in, console, env, std::move(file_password), s));
  return s;
}

}  // namespace quillfen::cli
