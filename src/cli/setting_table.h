// The settings the command line resolves, one row each: its name in the
// configuration file, its flag, its variable, its default and the parser
// that puts its value into the Settings. ResolveSettings walks the rows in
// order; for each, the first source that gives it wins: its flag (given
// with a value, its default value too), then the sources its row names
// (setting_layers.h), then the default.
#ifndef QUILLFEN_CLI_SETTING_TABLE_H_
#define QUILLFEN_CLI_SETTING_TABLE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "cli/setting_layers.h"
#include "cli/url_password.h"
#include "common/config.h"
#include "common/status.h"

namespace quillfen::cli {

struct Settings;

// The sources below a setting's flag, in the order they are asked.
enum class Sources {
  kVariable,         // its variable
  kVariableAndFile,  // its variable, then the configuration file
  kAll,              // as SettingLayers::Lookup: URLs, variable, file
};

// A setting's value as the sources gave it.
struct FoundValue {
  std::string text;  // the default when no source gave one
  // "-port", "QUILLFEN_DBPORT", "DATABASE_URL", "the configuration file";
  // "" for the default.
  std::string source;
};

// What a parser writes to, and what its messages and checks need.
struct Resolution {
  Settings& settings;
  const SettingLayers& layers;
  UrlServerCheck& url_server;
  std::string_view argv0;      // for the usage listing of flag errors
  std::string_view file_name;  // of the configuration file found
  // The sources of the settings that name the database (type, host, name)
  // that were not flags: which the actions that connect name first.
  std::vector<std::string> target_sources;
};

struct SettingDef {
  std::string_view name;  // in the configuration file; "" for none
  std::string_view flag;
  std::string_view variable;
  std::string_view default_value;
  Sources sources;
  // The field the configuration file (and a URL) give; nullptr for none.
  std::string Config::*field;
  // What a flag's or variable's value goes through; nullptr: as typed.
  std::string (*normalise)(std::string);
  // Says which database the run talks to (type, host, name).
  bool names_database;
  // Puts the value into r.settings; fails with the setting's own error.
  Status (*parse)(const SettingDef& def, const FoundValue& value,
                  Resolution& r);
};

// Every row, in resolution order.
std::span<const SettingDef> SettingTable();

// Resolves every row into r.settings, in order; fails with the first
// parser's error.
Status ResolveSettings(const FlagValues& flags, const Environment& env,
                       Resolution& r);

// A migDir value: trailing "/" removed and one appended; a leading "/" is
// kept; the empty text stays empty (not given).
std::string NormaliseMigDir(const std::string& value);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTING_TABLE_H_
