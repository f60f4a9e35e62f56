// Settings resolution: the configuration file, then the flags, then the
// built-in defaults, turned into one Config for the run.
#ifndef QUILLFEN_CLI_SETTINGS_H_
#define QUILLFEN_CLI_SETTINGS_H_

#include <chrono>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/colour.h"
#include "cli/flags.h"
#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/document_format.h"
#include "common/environment.h"
#include "common/lint_mode.h"
#include "common/lock_mode.h"
#include "common/status.h"

namespace quillfen::cli {

// The resolved settings of one run; only read once initializeDefaults has
// returned.
struct Settings {
  Config config;
  std::vector<std::string> argArray;  // positional arguments, action first
  FlagValues flags;                   // raw flag values as parsed
  // Format of the configuration file found at start-up (JSON when none).
  DocumentFormat currentConfFileFormat = DocumentFormat::kJson;
  // config.DbType and config.MigrationOutputFormat as parsed: the database
  // to talk to, and the form of migration files (nullopt for a word that is
  // neither json nor xml, which the actions on migration files refuse).
  DbType db_type = DbType::kMySQL;
  std::optional<DocumentFormat> migration_format = DocumentFormat::kJson;
  // -version with no positional argument: the banner was printed and the
  // run is complete (exit 0).
  bool banner_only = false;
  // -lockTimeout: how long up, down and redo wait for another run's lock.
  std::chrono::seconds lock_timeout{60};
  // -lockMode and -lockLease: which run lock, and a table lock's lease.
  LockMode lock_mode = LockMode::kAuto;
  std::chrono::seconds lock_lease{600};
  // -noTransaction: migrations run without a transaction.
  bool no_transaction = false;
  // -waitTimeout: how long the actions that connect wait for the server.
  std::chrono::seconds wait_timeout{0};
  // -dryRun, -rehearse, -singleTransaction as given.
  bool dry_run = false;
  bool rehearse = false;
  bool single_transaction = false;
  // -allowModified: up, down and redo run although applied files changed.
  bool allow_modified = false;
  // -strictOrder: up refuses pending files older than the newest applied.
  bool strict_order = false;
  // -autoCreate (QUILLFEN_AUTOCREATE, AutoCreate): the history and
  // checksum tables are created where missing.
  bool auto_create = false;
  // -quiet: up, down and redo say one line per migration run and sum up.
  bool quiet = false;
  // -lint, -lintRows and -trace (cli/lint_settings.h).
  LintMode lint_mode = LintMode::kOff;
  long long lint_rows = 100000;
  std::string trace_file;
  // -color, QUILLFEN_COLOR or NO_COLOR (cli/colour.h); the console's
  // colours were decided from them before the settings were read.
  ColourMode colour_mode = ColourMode::kAlways;
  // When the database (its type, host or name) is set by the environment
  // or a URL, the line that says by which, for the actions that connect;
  // "" otherwise.
  std::string target_note;
  // Further [INFO] lines for the actions that connect, after target_note:
  // the URL's parameters that are ignored, a URL's password that is not
  // used because the host or port is not the URL's.
  std::vector<std::string> url_notes;
  // Not OK when the database URL's parameters cannot be used (libpq
  // refuses one, they do not parse, an unknown sslmode): the actions that
  // connect fail on it (kUsage) before connecting; the others never look.
  Status url_problem;
};

// A setting that the layers of setting_layers.h may give: its name in the
// configuration file (in upper case after QUILLFEN_, its variable) and its
// flag.
struct SettingDef {
  std::string_view name;
  std::string_view flag;
};

// Every such setting, in resolution order (the manual lists them).
std::vector<SettingDef> DeclaredSettings();

// `overwriteValue` (a flag given with a value, its default value included)
// when it is set, else `originalValue` when set, else `defValue`.
std::string resolveValue(const std::string& originalValue,
                         const std::string& overwriteValue,
                         const std::string& defValue);

// A migDir flag value: trailing "/" removed and one appended; a leading "/"
// is kept; the empty text stays empty (not given).
std::string NormaliseMigDir(const std::string& value);

// A -lockTimeout value: 1 to 9 decimal digits, a number of seconds.
// Returns nullopt for anything else.
std::optional<std::chrono::seconds> ParseLockTimeout(std::string_view text);

// Resolves the settings for `argv` (argument 0 first) in the working
// directory: loads the configuration file, parses the flags, prints the
// version banner ([INFO] "quillfen version 0.4") when asked, prompts for the
// password on `console` and reads it from `in` with -p, then resolves every
// field. For the help and version actions only the flags are read (no
// file, environment setting or password), and only argArray is set. A flag
// given with a value wins over every other source, also with its default
// value. With -dbType naming SQLite (sqlite3, sqlite in any case) host,
// port, user and password are cleared. While a password is in play, from
// any source (the prompt, a URL, the environment, the configuration file,
// or for PostgreSQL what the client library reads itself:
// PostgresMayReadPassword), the process is kept out of core dumps
// (KeepOutOfCoreDumps); the copies made here are wiped. Fails (kFlags) for
// a -dbType, and (kUsage) for a QUILLFEN_DBTYPE or a file's DbType, that is
// none of the words of kDatabases (db_type.h), naming it and the words. Fails
// (kConfigFile) for a configuration file that cannot be read or decoded,
// (kFlags) for flag errors and -help and for a -lockTimeout that is no number
// of seconds ("invalid value \"<text>\" for -lockTimeout: a whole number of
// seconds expected" and the usage listing; the same for -waitTimeout and for
// a -lockLease that is no number of seconds from 1), for a -lockMode other
// than auto, session and table, for the colour words that
// ChooseColourMode refuses, (kUsage) for a database URL that
// ParseDatabaseUrl refuses and for a TLS mode that is none, (kConfigFile)
// for an AutoCreate in the file that is not an on/off word, and
// (kNoPassword) when the password cannot be read. Problems of a URL's
// parameters alone do not fail it: they are url_problem.
Result<Settings> initializeDefaults(const std::vector<std::string>& argv,
                                    std::istream& in, Console& console,
                                    const Environment& env = {});

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTINGS_H_
