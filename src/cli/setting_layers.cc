/*
 * Stacks the places a setting can come from and answers for one setting at a time. Read picks a
 * single URL, splits it into a Config and a separate password, and notes its origin in
 * url_source_. Lookup then goes through URL, environment and file by member pointer, and that
 * origin decides whether the URL stands above or below the environment.
 */
#include "cli/setting_layers.h"

#include "common/ascii.h"

namespace quillfen::cli {
namespace {

// The settings a URL gives, as the configuration file would hold them.
Config SettingsOf(const DatabaseUrl& url) {
  Config c;
  c.DbType = std::string(DbTypeName(url.db_type));
  c.DbHostname = url.host;
  c.DbPort = url.port;
  c.DbUsername = url.user;
  c.DbName = url.name;
  c.SslMode = url.ssl_mode;
  c.SslRootCert = url.ssl_root_cert;
  c.LibpqOptions = url.options;
  return c;
}

}  // namespace

std::string EnvironmentName(std::string_view name) {
  return "QUILLFEN_" + AsciiUpperCase(name);
}

Result<SettingLayers> SettingLayers::Read(const Config& file,
                                          Secret file_password,
                                          const std::string& url_flag,
                                          const Environment& env) {
  SettingLayers layers(file, std::move(file_password), env);
  std::string url = url_flag;
  // Declared after `url`, so its destructor runs while the string still exists, on each return
  // below.
  const WipedAtScopeEnd url_text(url);
  layers.url_source_ = "-url";
  // The label moves along with the text: with only DATABASE_URL set it goes from "-url" to
  // "QUILLFEN_URL" to "DATABASE_URL". An empty variable lets the next one be tried.
  for (const char* name : {"QUILLFEN_URL", "DATABASE_URL"}) {
    if (!url.empty()) break;
    url = Get(env, name).value_or("");
    layers.url_source_ = name;
  }
  if (url.empty()) {
    layers.url_source_.clear();
    return layers;
  }
  Result<DatabaseUrl> parsed = ParseDatabaseUrl(url);
  if (!parsed.ok()) {
    return parsed.status().WithPrefix(layers.url_source_ + ": ");
  }
  layers.url_ = SettingsOf(*parsed);
  layers.url_password_ = std::move(parsed->password);
  layers.ignored_parameters_ = parsed->ignored_parameters;
  // Kept rather than returned, so an action that needs no connection can still run.
  if (!parsed->parameter_problem.ok()) {
    layers.parameter_problem_ =
        parsed->parameter_problem.WithPrefix(layers.url_source_ + ": ");
  }
  return layers;
}

SettingLayers::Found SettingLayers::Lookup(
    std::string Config::*field, std::string_view variable,
    std::string (*normalise)(std::string)) const {
  // Say the URL names database b and QUILLFEN_DBNAME is a: with -url the answer is b, with
  // DATABASE_URL it is a, marked above_url. The mark is also set when there is no URL at all.
  const bool url_first = url_source_ == "-url";
  if (url_first && !(url_.*field).empty()) return {url_.*field, url_source_};
  if (std::optional<std::string> value = Get(env_, std::string(variable))) {
    return {
        normalise != nullptr ? normalise(std::move(*value)) : std::move(*value),
        std::string(variable), !url_first};
  }
  if (!url_first && !(url_.*field).empty()) return {url_.*field, url_source_};
  if (!(file_.*field).empty()) return {file_.*field, "the configuration file"};
  return {};
}

Secret SettingLayers::TakePassword(bool with_url) {
  // Unlike in Lookup, the URL's password precedes the variables wherever the URL came from. It is
  // moved out, so ask url_has_password() before this call.
  if (with_url && !url_password_.empty()) return std::move(url_password_);
  for (const char* name : {"QUILLFEN_PASSWORD", "QUILLFEN_DBPASSWORD"}) {
    Secret value = GetSecret(env_, name);
    if (!value.empty()) return value;
  }
  return std::move(file_password_);
}

std::string SettingLayers::IgnoredParametersNote() const {
  if (ignored_parameters_.empty()) return "";
  std::string names;
  for (size_t i = 0; i < ignored_parameters_.size(); ++i) {
    // Three names become "a, b and c": the last gets " and ", those between a comma.
    names += i == 0 ? "" : i + 1 == ignored_parameters_.size() ? " and " : ", ";
    names += ignored_parameters_[i];
  }
  return "Ignoring the parameter" +
         std::string(ignored_parameters_.size() > 1 ? "s " : " ") + names +
         " of " + url_source_ +
         ": a MySQL/MariaDB URL takes only sslmode and sslrootcert.";
}

}  // namespace quillfen::cli
