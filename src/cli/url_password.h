// A database URL's password goes only to the server the URL names: once a
// flag, or a variable that stands above the URL, sets another host or port,
// the URL's password is not used (as if the URL held none).
#ifndef QUILLFEN_CLI_URL_PASSWORD_H_
#define QUILLFEN_CLI_URL_PASSWORD_H_

#include <string>

#include "cli/setting_layers.h"
#include "common/config.h"

namespace quillfen::cli {

class UrlServerCheck {
 public:
  // `layers` must outlive the check.
  explicit UrlServerCheck(const SettingLayers& layers) : layers_(layers) {}

  // Setting `field` resolved to `value`, given by `source` ("-h",
  // "QUILLFEN_DBPORT", ...); `above_url` when that source stands above the
  // URL (a flag; QUILLFEN_<SETTING> over QUILLFEN_URL and DATABASE_URL).
  // Only the host and the port count: a value from above the URL that
  // differs from the URL's (a URL without a port means its database's
  // standard one) keeps the URL's password from going.
  void Record(std::string Config::*field, const std::string& value,
              const std::string& source, bool above_url);

  // True unless a Record kept the URL's password from going.
  bool PasswordGoes() const { return overrider_.empty(); }

  // When the URL holds a password that does not go, the [INFO] text that
  // says why ("The password of DATABASE_URL is not used: -h sets another
  // host than the URL's."); "" otherwise.
  std::string Note() const;

 private:
  const SettingLayers& layers_;
  std::string overrider_;  // the source that set another host or port
  std::string what_;       // "host" or "port"
};

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_URL_PASSWORD_H_
