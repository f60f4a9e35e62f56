// Settings resolution: the configuration file, the environment, database
// URLs and the flags, turned into the run's options (RunOptions, by the
// setting table's one loop) and the password.
#ifndef QUILLFEN_CLI_SETTINGS_H_
#define QUILLFEN_CLI_SETTINGS_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/colour.h"
#include "cli/flags.h"
#include "common/console.h"
#include "common/document_format.h"
#include "common/environment.h"
#include "common/run_options.h"
#include "common/secret.h"
#include "common/status.h"

namespace quillfen::cli {

// The resolved settings of one run: the run's options and what only the
// command line needs. Only read once initializeDefaults has returned,
// except the password, which the one connection of an action takes.
struct Settings : RunOptions {
  std::vector<std::string> argArray;  // positional arguments, action first
  FlagValues flags;                   // as parsed, -url's value wiped
  // Format of the configuration file found at start-up (JSON when none).
  DocumentFormat currentConfFileFormat = DocumentFormat::kJson;
  // -version with no positional argument: the banner was printed and the
  // run is complete (exit 0).
  bool banner_only = false;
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
  // The password of the first source that holds one (README, Passwords).
  Secret password;
};

// `overwriteValue` (a flag given with a value, its default value included)
// when it is set, else `originalValue` when set, else `defValue`.
std::string resolveValue(const std::string& originalValue,
                         const std::string& overwriteValue,
                         const std::string& defValue);

// Resolves the settings for `argv` (argument 0 first) in the working
// directory, as README.md's "Where a setting comes from" and "Passwords"
// say: prints the version banner when asked, prompts for the password on
// `console` and reads it from `in` with -p. For help and version only the
// flags are read. While a password is in play the process is kept out of
// core dumps (KeepOutOfCoreDumps). Fails (kConfigFile) for a configuration
// file that cannot be read or decoded, (kFlags) for flag errors, -help and
// a flag's value that is none of its words, (kUsage) for such a variable,
// a database URL that ParseDatabaseUrl refuses and a TLS mode that is
// none, and (kNoPassword) when the password cannot be read. Problems of a
// URL's parameters alone are url_problem.
Result<Settings> initializeDefaults(const std::vector<std::string>& argv,
                                    std::istream& in, Console& console,
                                    const Environment& env = {});

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTINGS_H_
