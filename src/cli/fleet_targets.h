// The targets of a fleet as their runs get them: each line's URL read and
// checked before anything starts, the name its output carries, and the
// command line and environment of its run.
#ifndef QUILLFEN_CLI_FLEET_TARGETS_H_
#define QUILLFEN_CLI_FLEET_TARGETS_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "common/environment.h"
#include "common/status.h"
#include "fleet/closing.h"
#include "fleet/targets_file.h"

namespace quillfen::cli {

struct PreparedTarget {
  fleet::TargetInfo info;  // name, line, masked URL, schema
  std::string url;         // as written: it may hold the password
  bool url_has_password = false;
};

// The targets of `lines` (read from `path`). A line's schema, else
// `shared_schema` (-schema, QUILLFEN_SCHEMA or the configuration file's),
// is the target's. A line without a name is named by its URL without
// scheme, user, password and parameters, and its schema after a "/"
// ("db:5432/shop/tenant_1", "data/app.db"). Fails (kUsage,
// "<path>:<line>: ...") for a URL that ParseDatabaseUrl refuses or whose
// parameters cannot be used (shown masked, as it shows them), a schema for
// a database other than PostgreSQL, a name that another line has (given or
// derived), and a database another line names already (its type, host,
// port, name and schema alike).
Result<std::vector<PreparedTarget>> PrepareTargets(
    const std::vector<fleet::TargetLine>& lines, std::string_view path,
    const std::string& shared_schema);

// The name a line without one gets from its URL `masked` (Masked) and
// `schema`.
std::string DerivedName(std::string_view masked, std::string_view schema);

// The environment of `target`'s run: `env` without the variables that name
// a database or a fleet (fleet_command.h), with QUILLFEN_URL, the target's
// QUILLFEN_SCHEMA when it has one, the fleet's report descriptor and, when
// `typed_password` is not empty (-p), QUILLFEN_PASSWORD in place of the
// environment's passwords.
std::vector<std::string> TargetEnvironment(const Environment& env,
                                           const PreparedTarget& target,
                                           std::string_view typed_password);

// The command line of every target's run: `argv0`, then the flags of `cl`
// that were given, each as -name=value, but those of the fleet (-targets,
// -parallel, -canary, -failFast), -schema (the environment carries it),
// -p (QUILLFEN_PASSWORD does), -version and -color; then -color=always or
// -color=never as `colour` says, so that the lines look as the fleet's
// own; then the positional arguments, without "--json" when
// `drop_json`.
std::vector<std::string> TargetArguments(const CommandLine& cl,
                                         std::string_view argv0, bool colour,
                                         bool drop_json);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_FLEET_TARGETS_H_
