#include "cli/fleet_targets.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>

#include "cli/database_url.h"
#include "cli/setting_layers.h"
#include "fleet/child_report.h"
#include "platform/child_process.h"
#include "platform/secrets.h"

namespace quillfen::cli {
namespace {

// Variables a target's run never gets from the fleet's environment: they
// would name another database than the line's (those of the settings stand
// above a URL), or make the run a fleet of its own.
constexpr std::array<std::string_view, 13> kWithheld = {
    "DATABASE_URL",          "QUILLFEN_URL",      "QUILLFEN_DBTYPE",
    "QUILLFEN_DBHOSTNAME",   "QUILLFEN_DBPORT",   "QUILLFEN_DBNAME",
    "QUILLFEN_SCHEMA",       "QUILLFEN_TARGETS",  "QUILLFEN_PARALLEL",
    "QUILLFEN_CANARY",       "QUILLFEN_FAILFAST", "QUILLFEN_COLOR",
    fleet::kReportFdVariable};

constexpr std::array<std::string_view, 8> kFleetOwnFlags = {
    kFlagTargets, kFlagParallel, kFlagCanary,  kFlagFailFast,
    kFlagSchema,  kFlagPassword, kFlagVersion, kFlagColor};

bool Contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// What tells two lines of one database apart: nothing, when these agree.
std::string Identity(const DatabaseUrl& url, const std::string& schema) {
  const std::string nul(1, '\0');
  return std::string(DbTypeName(url.db_type)) + nul + url.host + nul +
         url.port + nul + url.name + nul + schema;
}

Status LineError(std::string_view path, int line, const std::string& what) {
  return Status::Usage(std::string(path) + ":" + std::to_string(line) + ": " +
                       what);
}

}  // namespace

std::string DerivedName(std::string_view masked, std::string_view schema) {
  std::string_view rest = masked;
  if (const std::size_t scheme = rest.find("://");
      scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    // The user and the masked password end at the host's "@".
    const std::size_t host_end = rest.find_first_of("/?#");
    const std::size_t at = rest.substr(0, host_end).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  } else if (const std::size_t colon = rest.find(':');
             colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);  // sqlite:PATH
  }
  if (masked.find("://") != std::string_view::npos) {
    rest = rest.substr(0, rest.find_first_of("?#"));
  }
  std::string name(rest);
  if (!schema.empty()) name += "/" + std::string(schema);
  return name.empty() ? std::string(masked) : name;
}

Result<std::vector<PreparedTarget>> PrepareTargets(
    const std::vector<fleet::TargetLine>& lines, std::string_view path,
    const std::string& shared_schema) {
  std::vector<PreparedTarget> targets;
  std::map<std::string, int> names, databases;  // to the line of first use
  for (const fleet::TargetLine& line : lines) {
    Result<DatabaseUrl> url = ParseDatabaseUrl(line.url);
    if (!url.ok()) return LineError(path, line.line, url.status().message());
    if (!url->parameter_problem.ok()) {
      return LineError(path, line.line, url->parameter_problem.message());
    }
    PreparedTarget t;
    t.url = line.url;
    t.url_has_password = !url->password.empty();
    t.info.line = line.line;
    t.info.url_shown = Masked(line.url);
    t.info.schema = line.schema.empty() ? shared_schema : line.schema;
    if (!t.info.schema.empty() && !FactsOf(url->db_type).run_schemas) {
      return LineError(
          path, line.line,
          "the schema \"" + t.info.schema + "\" is for a " +
              std::string(DbTypeName(url->db_type)) +
              " database, but a schema applies to PostgreSQL only" +
              (line.schema.empty()
                   ? " (it is every target's: -schema, QUILLFEN_SCHEMA or "
                     "Schema in the configuration file; give it on the "
                     "PostgreSQL lines instead)"
                   : ""));
    }
    t.info.name = line.name.empty()
                      ? DerivedName(t.info.url_shown, t.info.schema)
                      : line.name;
    if (auto [it, fresh] = names.emplace(t.info.name, line.line); !fresh) {
      return LineError(path, line.line,
                       "the name \"" + t.info.name + "\" is taken by line " +
                           std::to_string(it->second));
    }
    const std::string identity = Identity(*url, t.info.schema);
    if (auto [it, fresh] = databases.emplace(identity, line.line); !fresh) {
      return LineError(path, line.line,
                       "the same database as line " +
                           std::to_string(it->second) +
                           " (a target runs once in a fleet)");
    }
    targets.push_back(std::move(t));
  }
  return targets;
}

std::vector<std::string> TargetEnvironment(const Environment& env,
                                           const PreparedTarget& target,
                                           std::string_view typed_password) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) {
    if (Contains(kWithheld, name)) continue;
    if (!typed_password.empty() &&
        (name == "QUILLFEN_PASSWORD" || name == "QUILLFEN_DBPASSWORD")) {
      continue;
    }
    entries.push_back(name + "=" + value);
  }
  entries.push_back("QUILLFEN_URL=" + target.url);
  if (!target.info.schema.empty()) {
    entries.push_back("QUILLFEN_SCHEMA=" + target.info.schema);
  }
  if (!typed_password.empty()) {
    entries.push_back(std::string("QUILLFEN_PASSWORD=").append(typed_password));
  }
  entries.push_back(std::string(fleet::kReportFdVariable) + "=" +
                    std::to_string(kChildReportFd));
  return entries;
}

std::vector<std::string> TargetArguments(const CommandLine& cl,
                                         std::string_view argv0, bool colour,
                                         bool drop_json) {
  std::vector<std::string> args{std::string(argv0)};
  for (const FlagDef& f : DeclaredFlags()) {
    if (!cl.flags.Given(f.name) || Contains(kFleetOwnFlags, f.name)) continue;
    args.push_back("-" + std::string(f.name) + "=" + cl.flags.Text(f.name));
  }
  args.push_back(colour ? "-color=always" : "-color=never");
  for (const std::string& word : cl.positionals) {
    if (drop_json && word == "--json") continue;
    args.push_back(word);
  }
  return args;
}

}  // namespace quillfen::cli
