// The command-line flags: one static table in declaration order, a parser
// for the accepted syntax, and the usage listing.
//
// Syntax: flags come first, with one or two leading dashes. Text flags take
// "-name=value" or "-name value"; on/off flags take "-name" (on) or
// "-name=<bool>" and never consume the next argument. Parsing stops at the
// first argument that does not start with "-", at a lone "-" (kept as a
// positional), or after "--" (dropped). A flag given twice keeps its last
// value.
#ifndef QUILLFEN_CLI_FLAGS_H_
#define QUILLFEN_CLI_FLAGS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen::cli {

enum class FlagKind { kText, kOnOff };

struct FlagDef {
  std::string_view name;
  FlagKind kind;
  std::string_view default_value;  // "false" for on/off flags
  std::string_view usage;
};

inline constexpr std::string_view kFlagPassword = "p";
inline constexpr std::string_view kFlagVersion = "version";
inline constexpr std::string_view kFlagStoreDirectSQL = "storeDirectSQL";
inline constexpr std::string_view kFlagAutoAddColumns = "autoAddColumns";
inline constexpr std::string_view kFlagConfOutput = "confOutput";
inline constexpr std::string_view kFlagHost = "h";
inline constexpr std::string_view kFlagDbName = "d";
inline constexpr std::string_view kFlagPort = "port";
inline constexpr std::string_view kFlagDbType = "dbType";
inline constexpr std::string_view kFlagUser = "u";
inline constexpr std::string_view kFlagIndexPrefix = "indexPrefix";
inline constexpr std::string_view kFlagIndexSuffix = "indexSuffix";
inline constexpr std::string_view kFlagMigDir = "migDir";
inline constexpr std::string_view kFlagMigFileExtn = "migFileExtn";
inline constexpr std::string_view kFlagMigFilePrefix = "migFilePrefix";
inline constexpr std::string_view kFlagMigOutput = "migOutput";
inline constexpr std::string_view kFlagMigTableName = "migTableName";
inline constexpr std::string_view kFlagLockTimeout = "lockTimeout";
inline constexpr std::string_view kFlagLockMode = "lockMode";
inline constexpr std::string_view kFlagSqliteJournal = "sqliteJournal";
inline constexpr std::string_view kFlagLockLease = "lockLease";
inline constexpr std::string_view kFlagNoTransaction = "noTransaction";
inline constexpr std::string_view kFlagUrl = "url";
inline constexpr std::string_view kFlagSslMode = "sslMode";
inline constexpr std::string_view kFlagSslRootCert = "sslRootCert";
inline constexpr std::string_view kFlagWaitTimeout = "waitTimeout";
inline constexpr std::string_view kFlagDryRun = "dryRun";
inline constexpr std::string_view kFlagRehearse = "rehearse";
inline constexpr std::string_view kFlagSingleTransaction = "singleTransaction";
inline constexpr std::string_view kFlagColor = "color";
inline constexpr std::string_view kFlagAllowModified = "allowModified";
inline constexpr std::string_view kFlagStrictOrder = "strictOrder";
inline constexpr std::string_view kFlagAutoCreate = "autoCreate";
inline constexpr std::string_view kFlagQuiet = "quiet";
inline constexpr std::string_view kFlagLint = "lint";
inline constexpr std::string_view kFlagLintRows = "lintRows";
inline constexpr std::string_view kFlagTrace = "trace";
inline constexpr std::string_view kFlagSchemaFile = "schemaFile";
inline constexpr std::string_view kFlagSchema = "schema";
inline constexpr std::string_view kFlagTargets = "targets";
inline constexpr std::string_view kFlagParallel = "parallel";
inline constexpr std::string_view kFlagCanary = "canary";
inline constexpr std::string_view kFlagFailFast = "failFast";
inline constexpr std::string_view kFlagUnique = "unique";
inline constexpr std::string_view kFlagIndexName = "indexName";
inline constexpr std::string_view kFlagOnline = "online";
inline constexpr std::string_view kFlagDbLockTimeout = "dbLockTimeout";
inline constexpr std::string_view kFlagDbLockRetries = "dbLockRetries";
inline constexpr std::string_view kFlagStatementTimeout = "statementTimeout";
inline constexpr std::string_view kFlagNoTableCopy = "noTableCopy";

// Every declared flag, in declaration order.
std::span<const FlagDef> DeclaredFlags();
// Every declared flag, sorted by name (as the usage listing has them).
std::vector<FlagDef> SortedFlags();

// The parsed value of every declared flag; a flag not given holds its
// default. On/off flags hold "true" or "false". A value may hold a secret
// (-url's password): each is wiped when replaced and when the values go.
class FlagValues {
 public:
  FlagValues();  // all defaults
  ~FlagValues();
  FlagValues(const FlagValues&) = default;
  FlagValues(FlagValues&&) = default;
  FlagValues& operator=(const FlagValues& other);
  FlagValues& operator=(FlagValues&& other) noexcept;

  // Preconditions: `name` is declared (and, for On, is an on/off flag).
  const std::string& Text(std::string_view name) const;
  bool On(std::string_view name) const;
  // True once Set was called for `name`: the flag was on the command line,
  // even with its default value.
  bool Given(std::string_view name) const;
  void Set(std::string_view name, std::string value);

 private:
  std::vector<std::string> values_;  // parallel to DeclaredFlags()
  std::vector<bool> given_;          // parallel to DeclaredFlags()
};

struct CommandLine {
  FlagValues flags;
  std::vector<std::string> positionals;  // argArray
};

// Parses `args` (argument 0 excluded). On failure the status is kFlags and
// holds the whole text for standard error: the
// error line followed by the usage listing, or for -help the usage listing
// alone. Error lines:
//   flag provided but not defined: -NAME
//   flag needs an argument: -NAME
//   bad flag syntax: ARG
//   invalid boolean value "VALUE" for -NAME: parse error
Result<CommandLine> ParseFlags(const std::vector<std::string>& args,
                               std::string_view argv0);

// "Usage of ARGV0:\n" and FlagListing().
std::string UsageListing(std::string_view argv0);

// One line per flag, sorted by name:
//   "  -name=\"default\": usage\n" (on/off flags: "  -name=false: usage\n").
std::string FlagListing();

// Reads an on/off value: 1 t T TRUE true True / 0 f F FALSE false False.
// Returns false (and leaves *value alone) for any other text.
bool ParseOnOff(std::string_view text, bool* value);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_FLAGS_H_
