// Where a setting comes from when no flag gives it (a flag given with a
// value always wins). First found wins:
//   a database URL given with -url,
//   the environment's QUILLFEN_<SETTING> (the setting's name in upper
//     case: QUILLFEN_DBNAME, QUILLFEN_MIGRATIONDIRECTORY, ...),
//   a database URL from QUILLFEN_URL, else DATABASE_URL,
//   the configuration file,
// and, below them all, the built-in default. An empty variable counts as
// not set. Only one URL is read: -url, else QUILLFEN_URL, else
// DATABASE_URL.
#ifndef QUILLFEN_CLI_SETTING_LAYERS_H_
#define QUILLFEN_CLI_SETTING_LAYERS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/database_url.h"
#include "common/config.h"
#include "common/environment.h"
#include "common/secret.h"
#include "common/status.h"

namespace quillfen::cli {

class SettingLayers {
 public:
  // `file` is what the configuration file set, its password taken out
  // into `file_password`; `url_flag` the -url flag as typed ("" when not
  // given). `env` must outlive the layers. Fails (kUsage) for a URL that
  // does not parse (ParseDatabaseUrl), naming where it came from.
  static Result<SettingLayers> Read(const Config& file, Secret file_password,
                                    const std::string& url_flag,
                                    const Environment& env);

  struct Found {
    std::string value;   // "" when no layer sets it
    std::string source;  // "-url", "QUILLFEN_DBNAME", "DATABASE_URL",
                         // "the configuration file" or ""
    // The layer stands above the URL's: QUILLFEN_<SETTING> over a URL from
    // QUILLFEN_URL or DATABASE_URL.
    bool above_url = false;
  };
  // The value of setting `field`, whose variable is `variable`, from the
  // first layer that sets it. Its variable's value goes through
  // `normalise` (as a flag's would; nullptr: as it stands).
  Found Lookup(std::string Config::*field, std::string_view variable,
               std::string (*normalise)(std::string)) const;
  // The configuration file's value of `field` ("" when it sets none).
  const std::string& FromFile(std::string Config::*field) const {
    return file_.*field;
  }

  // Takes the password: the URL's (unless `with_url` is false), else
  // QUILLFEN_PASSWORD, else QUILLFEN_DBPASSWORD, else the configuration
  // file's; empty when none. Once.
  Secret TakePassword(bool with_url = true);
  bool url_has_password() const { return !url_password_.empty(); }
  // The URL's value of setting `field` ("" when it has none or there is no
  // URL).
  const std::string& FromUrl(std::string Config::*field) const {
    return url_.*field;
  }
  // The URL's further libpq options (DatabaseUrl::options).
  const std::vector<PostgresOption>& libpq_options() const {
    return url_.LibpqOptions;
  }
  // The URL's parameters read past (DatabaseUrl::ignored_parameters).
  const std::vector<std::string>& ignored_parameters() const {
    return ignored_parameters_;
  }
  // The [INFO] text that names the ignored parameters ("Ignoring the
  // parameters pool and reconnect of DATABASE_URL: ..."); "" for none.
  std::string IgnoredParametersNote() const;
  // OK, or why the URL's parameters cannot be used, prefixed with where the
  // URL came from (DatabaseUrl::parameter_problem).
  const Status& parameter_problem() const { return parameter_problem_; }

  SettingLayers(SettingLayers&&) = default;
  SettingLayers& operator=(SettingLayers&&) = delete;

  // Where the URL came from: "-url", "QUILLFEN_URL", "DATABASE_URL" or "".
  const std::string& url_source() const { return url_source_; }
  // True when the URL given with -url carries a password (which other users
  // can read in the process list).
  bool flag_url_has_password() const {
    return url_source_ == "-url" && url_has_password();
  }

 private:
  SettingLayers(const Config& file, Secret file_password,
                const Environment& env)
      : file_(file), file_password_(std::move(file_password)), env_(env) {}

  Config file_;
  Secret file_password_;
  const Environment& env_;
  Config url_;  // the URL's parts as settings, the password apart
  Secret url_password_;
  std::string url_source_;
  std::vector<std::string> ignored_parameters_;
  Status parameter_problem_;
};

// QUILLFEN_ followed by `name` in upper case: "QUILLFEN_LOCKTIMEOUT".
std::string EnvironmentName(std::string_view name);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTING_LAYERS_H_
