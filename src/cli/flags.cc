#include "cli/flags.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

#include "common/secret.h"

namespace quillfen::cli {
namespace {

// Declaration order; the usage listing sorts by name. New flags go here.
constexpr FlagDef kFlags[] = {
    {kFlagPassword, FlagKind::kOnOff, "false", "database password"},
    {kFlagVersion, FlagKind::kOnOff, "false", "print Quillfen version"},
    {kFlagStoreDirectSQL, FlagKind::kOnOff, "false",
     "Store SQL in migration file instead of XML / JSON"},
    {kFlagAutoAddColumns, FlagKind::kText, "",
     "Add default columns when table is created"},
    {kFlagConfOutput, FlagKind::kText, "json", "config file format: json, xml"},
    {kFlagHost, FlagKind::kText, "localhost",
     "database hostname, default: localhost"},
    {kFlagDbName, FlagKind::kText, "", "database name"},
    {kFlagPort, FlagKind::kText, "3306", "database port, default: 3306"},
    {kFlagDbType, FlagKind::kText, "mysql", "database type, default: mysql"},
    {kFlagUser, FlagKind::kText, "", "database username"},
    {kFlagIndexPrefix, FlagKind::kText, "idx",
     "prefix for creating Indexes, default: idx"},
    {kFlagIndexSuffix, FlagKind::kText, "", "suffix for creating Indexes"},
    {kFlagMigDir, FlagKind::kText, "./",
     "migration file stored directory, default: ./ "},
    {kFlagMigFileExtn, FlagKind::kText, "qlfen",
     "migration file extension, default: qlfen"},
    {kFlagMigFilePrefix, FlagKind::kText, "", "prefix for migration file"},
    {kFlagMigOutput, FlagKind::kText, "json",
     "current supported format: json, xml, sql & deafult: json"},
    {kFlagMigTableName, FlagKind::kText, "schema_migrations",
     "migration table name, default: schema_migrations"},
    {kFlagLockTimeout, FlagKind::kText, "60",
     "seconds to wait for another run's migration lock, default: 60"},
    {kFlagLockMode, FlagKind::kText, "auto",
     "run lock: auto, session or table (a row beside the history table), "
     "default: auto"},
    {kFlagLockLease, FlagKind::kText, "600",
     "seconds a table lock lasts unless its run renews it, default: 600"},
    {kFlagNoTransaction, FlagKind::kOnOff, "false",
     "run each migration without a transaction"},
    {kFlagUrl, FlagKind::kText, "",
     "database URL: postgres://, mysql://USER:PASSWORD@HOST:PORT/NAME or "
     "sqlite:PATH"},
    {kFlagSslMode, FlagKind::kText, "",
     "TLS to the server: disable, prefer, require, verify-ca, verify-full"},
    {kFlagSslRootCert, FlagKind::kText, "",
     "CA certificate file for -sslMode=verify-ca and verify-full"},
    {kFlagWaitTimeout, FlagKind::kText, "0",
     "seconds to wait for the server to accept connections, default: 0"},
    {kFlagDryRun, FlagKind::kOnOff, "false",
     "print what up, down or redo would send, and change nothing"},
    {kFlagRehearse, FlagKind::kOnOff, "false",
     "run up, down or redo in one transaction and roll it all back"},
    {kFlagSingleTransaction, FlagKind::kOnOff, "false",
     "commit every migration of up, down or redo together, or none"},
    {kFlagColor, FlagKind::kText, "always",
     "colour of status lines: always, never or auto, default: always"},
    {kFlagAllowModified, FlagKind::kOnOff, "false",
     "run up, down or redo although applied migration files were modified"},
    {kFlagStrictOrder, FlagKind::kOnOff, "false",
     "up refuses pending files older than the newest applied version"},
    {kFlagAutoCreate, FlagKind::kOnOff, "false",
     "up, down, redo, mark and baseline create the history and checksum "
     "tables when missing, and create succeeds when they exist"},
    {kFlagQuiet, FlagKind::kOnOff, "false",
     "up, down and redo print one line per migration run and a summary"},
    {kFlagLint, FlagKind::kText, "off",
     "lint before up, down or redo: off, warn or error, default: off"},
    {kFlagLintRows, FlagKind::kText, "100000",
     "rows above which a lint finding on a table is an error, default: "
     "100000"},
    {kFlagTrace, FlagKind::kText, "",
     "file to write a PostgreSQL rehearsal's trace to, as JSON"},
    {kFlagSchemaFile, FlagKind::kText, "",
     "after an up, down or redo that changed the schema, write its dump to "
     "this file"},
    {kFlagSchema, FlagKind::kText, "",
     "PostgreSQL schema of the run's search_path and of the history tables"},
    {kFlagTargets, FlagKind::kText, "",
     "file of databases to run on, one a line: [NAME] URL [schema=SCHEMA]"},
    {kFlagParallel, FlagKind::kText, "4",
     "with -targets, how many targets run at once, default: 4"},
    {kFlagCanary, FlagKind::kText, "0",
     "with -targets, the first K targets run first and the rest only if they "
     "all succeed, default: 0"},
    {kFlagFailFast, FlagKind::kOnOff, "false",
     "with -targets, no target starts once one has failed"},
    {kFlagUnique, FlagKind::kOnOff, "false",
     "add add_index and drop_index: a unique index"},
    {kFlagIndexName, FlagKind::kText, "",
     "add add_index and drop_index: the index's name, used as written"},
    {kFlagOnline, FlagKind::kOnOff, "false",
     "add add_index and drop_index: built or dropped while the table's "
     "writes go on"},
    {kFlagDbLockTimeout, FlagKind::kText, "5",
     "seconds a migration's statement waits for a table's lock before it "
     "gives up (0: no limit), default: 5"},
    {kFlagDbLockRetries, FlagKind::kText, "3",
     "times a migration that gave up waiting for a lock is tried again, "
     "default: 3"},
    {kFlagStatementTimeout, FlagKind::kText, "0",
     "seconds a migration's statement may run (0: no limit), default: 0"},
    {kFlagNoTableCopy, FlagKind::kOnOff, "false",
     "MySQL/MariaDB: refuse a generated change the server would make by "
     "copying the table"},
    {kFlagSqliteJournal, FlagKind::kText, "auto",
     "SQLite journal of the actions that write the history: auto or wal (the "
     "file stays in WAL mode), default: auto"},
};
constexpr size_t kFlagCount = std::size(kFlags);

// Index of a declared flag, or kFlagCount when there is none.
size_t IndexOf(std::string_view name) {
  for (size_t i = 0; i < kFlagCount; ++i) {
    if (kFlags[i].name == name) return i;
  }
  return kFlagCount;
}

size_t DeclaredIndex(std::string_view name) {
  size_t i = IndexOf(name);
  // Asking for a flag that was never declared is a programming error.
  if (i == kFlagCount) std::abort();
  return i;
}

Status Failure(const std::string& line, std::string_view argv0) {
  return Status(ErrorKind::kFlags, line + "\n" + UsageListing(argv0));
}

// One flag argument at args[*pos] (already known to start a flag); advances
// *pos past it and its value.
Status ParseOne(const std::vector<std::string>& args, size_t* pos,
                std::string_view argv0, FlagValues* flags) {
  const std::string& arg = args[*pos];
  ++*pos;
  std::string_view name(arg);
  name.remove_prefix(name.starts_with("--") ? 2 : 1);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Failure("bad flag syntax: " + arg, argv0);
  }
  bool has_value = false;
  std::string value;
  if (size_t eq = name.find('='); eq != std::string_view::npos) {
    value = std::string(name.substr(eq + 1));
    name = name.substr(0, eq);
    has_value = true;
  }
  size_t index = IndexOf(name);
  if (index == kFlagCount) {
    if (name == "help") {
      return Status(ErrorKind::kFlags, UsageListing(argv0));
    }
    return Failure("flag provided but not defined: -" + std::string(name),
                   argv0);
  }
  if (kFlags[index].kind == FlagKind::kOnOff) {
    bool on = true;
    if (has_value && !ParseOnOff(value, &on)) {
      return Failure("invalid boolean value \"" + value + "\" for -" +
                         std::string(name) + ": parse error",
                     argv0);
    }
    flags->Set(name, on ? "true" : "false");
    return Status::Ok();
  }
  if (!has_value) {
    if (*pos >= args.size()) {
      return Failure("flag needs an argument: -" + std::string(name), argv0);
    }
    value = args[*pos];
    ++*pos;
  }
  flags->Set(name, std::move(value));
  return Status::Ok();
}

}  // namespace

std::span<const FlagDef> DeclaredFlags() { return kFlags; }

FlagValues::FlagValues() : given_(kFlagCount, false) {
  for (const FlagDef& f : kFlags) values_.emplace_back(f.default_value);
}

const std::string& FlagValues::Text(std::string_view name) const {
  return values_[DeclaredIndex(name)];
}

bool FlagValues::On(std::string_view name) const {
  return Text(name) == "true";
}

bool FlagValues::Given(std::string_view name) const {
  return given_[DeclaredIndex(name)];
}

FlagValues::~FlagValues() {
  for (std::string& value : values_) WipeSecret(value);
}

FlagValues& FlagValues::operator=(const FlagValues& other) {
  if (this != &other) {
    for (std::string& value : values_) WipeSecret(value);
    values_ = other.values_;
    given_ = other.given_;
  }
  return *this;
}

FlagValues& FlagValues::operator=(FlagValues&& other) noexcept {
  if (this != &other) {
    for (std::string& value : values_) WipeSecret(value);
    values_ = std::move(other.values_);
    given_ = std::move(other.given_);
  }
  return *this;
}

void FlagValues::Set(std::string_view name, std::string value) {
  const size_t i = DeclaredIndex(name);
  WipeSecret(values_[i]);
  values_[i] = std::move(value);
  given_[i] = true;
}

bool ParseOnOff(std::string_view text, bool* value) {
  static constexpr std::array<std::string_view, 6> kOn = {
      "1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kOff = {
      "0", "f", "F", "FALSE", "false", "False"};
  if (std::find(kOn.begin(), kOn.end(), text) != kOn.end()) {
    *value = true;
    return true;
  }
  if (std::find(kOff.begin(), kOff.end(), text) != kOff.end()) {
    *value = false;
    return true;
  }
  return false;
}

Result<CommandLine> ParseFlags(const std::vector<std::string>& args,
                               std::string_view argv0) {
  CommandLine cl;
  size_t pos = 0;
  while (pos < args.size()) {
    const std::string& arg = args[pos];
    if (arg.size() < 2 || arg[0] != '-') break;  // positional, or a lone "-"
    if (arg == "--") {
      ++pos;
      break;
    }
    QF_RETURN_IF_ERROR(ParseOne(args, &pos, argv0, &cl.flags));
  }
  cl.positionals.assign(args.begin() + static_cast<std::ptrdiff_t>(pos),
                        args.end());
  return cl;
}

std::string UsageListing(std::string_view argv0) {
  return "Usage of " + std::string(argv0) + ":\n" + FlagListing();
}

std::vector<FlagDef> SortedFlags() {
  std::vector<FlagDef> sorted(std::begin(kFlags), std::end(kFlags));
  std::sort(sorted.begin(), sorted.end(),
            [](const FlagDef& a, const FlagDef& b) { return a.name < b.name; });
  return sorted;
}

std::string FlagListing() {
  std::string text;
  for (const FlagDef& f : SortedFlags()) {
    text += "  -" + std::string(f.name) + "=";
    if (f.kind == FlagKind::kText) {
      text += "\"" + std::string(f.default_value) + "\"";
    } else {
      text += f.default_value;
    }
    text += ": " + std::string(f.usage) + "\n";
  }
  return text;
}

}  // namespace quillfen::cli
