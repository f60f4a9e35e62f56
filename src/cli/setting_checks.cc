/*
 * Checks setting values after their source has been chosen, and words the error for the user.
 * DbTypeSetting comes first, since the type it returns decides which TLS modes and server lists
 * the other two accept. The functions keep no state and report the first rule broken.
 */
#include "cli/setting_checks.h"

#include <optional>

#include "cli/flags.h"

namespace quillfen::cli {
namespace {

constexpr std::string_view kSslModes[] = {"disable", "prefer", "require",
                                          "verify-ca", "verify-full"};

}  // namespace

Result<DbType> DbTypeSetting(const std::string& word, const std::string& source,
                             std::string_view file_name,
                             std::string_view argv0) {
  if (std::optional<DbType> type = ParseDbType(word)) return *type;
  const std::string expected = ": " + DbTypeWordList() + " expected";
  // The source's text selects the case, so its spelling matters: only the flag gets kFlags and the
  // usage listing. The file's wording compared below has to match what SettingLayers::Lookup
  // returns.
  if (source == "-" + std::string(kFlagDbType)) {
    return Status(ErrorKind::kFlags, "invalid value \"" + word + "\" for " +
                                         source + expected + "\n" +
                                         UsageListing(argv0));
  }
  const std::string where = source == "the configuration file"
                                ? "DbType in " + std::string(file_name)
                                : source;
  return Status::Usage("invalid value \"" + word + "\" for " + where +
                       expected);
}

// libpq's "allow" (plain first, TLS when the server insists) is a
// PostgreSQL mode only: the MySQL client has nothing like it.
Status CheckSslMode(const std::string& mode, DbType type) {
  if (mode.empty()) return Status::Ok();
  // Kept out of kSslModes so that for other databases the word falls through to the error.
  if (mode == "allow" && type == DbType::kPostgres) return Status::Ok();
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
Status CheckServerLists(const std::string& hosts, const std::string& ports,
                        DbType type) {
  const bool listed = hosts.find(',') != std::string::npos ||
                      ports.find(',') != std::string::npos;
  const DbFacts& db = FactsOf(type);
  // A single host and port need no check, and a database without a server has no use for either
  // value.
  if (!listed || !db.has_server) return Status::Ok();
  if (!db.server_lists) {
    return Status::Usage(
        "lists of hosts or ports (-h a,b -port 5432,5433) are for "
        "PostgreSQL only: " +
        std::string(db.display_name) + " connects to one server.");
  }
  auto entries = [](const std::string& list) {
    // Counts commas plus one, so "a,b,c" has 3 entries and the empty string 1.
    std::size_t n = 1;
    for (char c : list) n += c == ',';
    return n;
  };
  const auto empty_entry = [](const std::string& list) {
    return list.starts_with(',') || list.ends_with(',') ||
           list.find(",,") != std::string::npos;
  };
  // Must precede the count, which would take "a,,b" for three good entries. When both lists have a
  // gap, the hosts are the ones quoted.
  if (empty_entry(hosts) || empty_entry(ports)) {
    return Status::Usage("a list of hosts or ports has an empty entry: \"" +
                         (empty_entry(hosts) ? hosts : ports) + "\"");
  }
  const std::size_t ports_given = entries(ports);
  // Ports left out count as one entry and so pass as one port for all. Hosts "a,b,c" with ports
  // "5432,5433" fail, 2 against 3, and so do two ports with no host, which counts as one.
  if (ports_given != 1 && ports_given != entries(hosts)) {
    return Status::Usage("-port lists " + std::to_string(ports_given) +
                         " ports for " + std::to_string(entries(hosts)) +
                         " hosts: give one port for all, or one per host.");
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
