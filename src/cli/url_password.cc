/*
 * Compares recorded hosts and ports with the URL's own and keeps the first difference that comes
 * from above the URL; later calls then change nothing, and Note words its text from it.
 */
#include "cli/url_password.h"

#include <optional>

#include "common/db_type.h"

namespace quillfen::cli {
namespace {

std::string StandardPort(const std::string& db_type) {
  const std::optional<DbType> type = ParseDbType(db_type);
  return type ? std::string(FactsOf(*type).standard_port) : "";
}

}  // namespace

void UrlServerCheck::Record(std::string Config::*field,
                            const std::string& value, const std::string& source,
                            bool above_url) {
  const bool host = field == &Config::DbHostname;
  if (!above_url || !overrider_.empty() || (!host && field != &Config::DbPort))
    return;
  std::string url_value = layers_.FromUrl(field);
  // With a postgres URL that gives no port, a recorded "5432" matches and the password still goes.
  if (!host && url_value.empty()) {
    url_value = StandardPort(layers_.FromUrl(&Config::DbType));
  }
  if (value == url_value) return;
  // The source must not be empty: PasswordGoes reads an empty overrider_ as no override.
  overrider_ = source;
  what_ = host ? "host" : "port";
}

std::string UrlServerCheck::Note() const {
  if (PasswordGoes() || !layers_.url_has_password()) {
    return "";
  }
  return "The password of " + layers_.url_source() +
         " is not used: " + overrider_ + " sets another " + what_ +
         " than the URL's.";
}

}  // namespace quillfen::cli
