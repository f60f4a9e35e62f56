/*
 * Resolves the run's settings by walking one constant table in a fixed order. For a row, a flag
 * with a non-empty value wins; otherwise Below asks the sources the row names and falls back to
 * its default. The value found is noted for the URL and target checks and then handed to the row's
 * parser, which writes it into the Settings behind the Resolution. Order matters: a parser may
 * rely on what an earlier row stored, as the TLS mode does on the database type, and the first
 * parser to fail ends the walk.
 */
#include "cli/setting_table.h"

#include <array>

#include "cli/setting_parsers.h"
#include "common/ascii.h"

namespace quillfen::cli {
namespace {

std::string Lower(std::string value) { return AsciiLowerCase(value); }
// The normalise column points to functions that take their string by value, while NormaliseMigDir
// takes a reference, so this wrapper gives it the type the column needs.
std::string MigDir(std::string value) { return NormaliseMigDir(value); }

using S = Sources;
using O = RunOptions;

// Resolution order: where two settings are wrong, the first one's error is
// the one reported. -p, -version, -confOutput, -url and -color have no row:
// the prompt, the banner, a flag without effect, a source of the rows, and
// the colours chosen before anything is printed (colour.h); nor have
// -unique and -indexName, options of "add" that it reads from the flags,
// nor -targets, -parallel, -canary and -failFast, which the fleet reads
// before any run's settings (fleet_command.cc).
constexpr std::array<SettingDef, 39> kSettings = {{
    {"StoreDirectSQL", kFlagStoreDirectSQL, "QUILLFEN_STOREDIRECTSQL", "",
     S::kVariableAndFile, &Config::StoreDirectSQL, nullptr, false,
     ParseStoreDirectSql},
    {"", kFlagLockTimeout, "QUILLFEN_LOCKTIMEOUT", "60", S::kVariable, nullptr,
     nullptr, false, ParseSeconds<&O::lock_timeout>},
    {"", kFlagLockMode, "QUILLFEN_LOCKMODE", "auto", S::kVariable, nullptr,
     nullptr, false, ParseLockMode},
    {"", kFlagLockLease, "QUILLFEN_LOCKLEASE", "600", S::kVariable, nullptr,
     nullptr, false, ParseLockLease},
    {"", kFlagSqliteJournal, "QUILLFEN_SQLITEJOURNAL", "auto", S::kVariable,
     nullptr, nullptr, false, ParseSqliteJournal},
    {"", kFlagWaitTimeout, "QUILLFEN_WAITTIMEOUT", "0", S::kVariable, nullptr,
     nullptr, false, ParseSeconds<&O::wait_timeout>},
    {"", kFlagNoTransaction, "QUILLFEN_NOTRANSACTION", "false", S::kVariable,
     nullptr, nullptr, false, ParseOnOff<&O::no_transaction>},
    {"", kFlagDryRun, "QUILLFEN_DRYRUN", "false", S::kVariable, nullptr,
     nullptr, false, ParseOnOff<&O::dry_run>},
    {"", kFlagRehearse, "QUILLFEN_REHEARSE", "false", S::kVariable, nullptr,
     nullptr, false, ParseOnOff<&O::rehearse>},
    {"", kFlagSingleTransaction, "QUILLFEN_SINGLETRANSACTION", "false",
     S::kVariable, nullptr, nullptr, false, ParseOnOff<&O::single_transaction>},
    {"", kFlagAllowModified, "QUILLFEN_ALLOWMODIFIED", "false", S::kVariable,
     nullptr, nullptr, false, ParseOnOff<&O::allow_modified>},
    {"", kFlagStrictOrder, "QUILLFEN_STRICTORDER", "false", S::kVariable,
     nullptr, nullptr, false, ParseOnOff<&O::strict_order>},
    {"", kFlagQuiet, "QUILLFEN_QUIET", "false", S::kVariable, nullptr, nullptr,
     false, ParseOnOff<&O::quiet>},
    {"", kFlagDbLockTimeout, "QUILLFEN_DBLOCKTIMEOUT", "5", S::kVariable,
     nullptr, nullptr, false, ParseSeconds<&O::db_lock_timeout>},
    {"", kFlagDbLockRetries, "QUILLFEN_DBLOCKRETRIES", "3", S::kVariable,
     nullptr, nullptr, false, ParseLockRetries},
    {"", kFlagStatementTimeout, "QUILLFEN_STATEMENTTIMEOUT", "0", S::kVariable,
     nullptr, nullptr, false, ParseSeconds<&O::statement_timeout>},
    {"", kFlagNoTableCopy, "QUILLFEN_NOTABLECOPY", "false", S::kVariable,
     nullptr, nullptr, false, ParseOnOff<&O::no_table_copy>},
    {"", kFlagOnline, "QUILLFEN_ONLINE", "false", S::kVariable, nullptr,
     nullptr, false, ParseOnOff<&O::online>},
    {"AutoCreate", kFlagAutoCreate, "QUILLFEN_AUTOCREATE", "",
     S::kVariableAndFile, &Config::AutoCreate, nullptr, false, ParseAutoCreate},
    {"", kFlagLint, "QUILLFEN_LINT", "off", S::kVariable, nullptr, nullptr,
     false, ParseLintMode},
    {"", kFlagLintRows, "QUILLFEN_LINTROWS", "100000", S::kVariable, nullptr,
     nullptr, false, ParseLintRows},
    {"", kFlagTrace, "QUILLFEN_TRACE", "", S::kVariable, nullptr, nullptr,
     false, ParseText<&O::trace_file>},
    {"", kFlagSchemaFile, "QUILLFEN_SCHEMAFILE", "", S::kVariable, nullptr,
     nullptr, false, ParseText<&O::schema_file>},
    {"AutoAddColumns", kFlagAutoAddColumns, "QUILLFEN_AUTOADDCOLUMNS", "",
     S::kAll, &Config::AutoAddColumns, nullptr, false, ParseText},
    {"DbHostname", kFlagHost, "QUILLFEN_DBHOSTNAME", "localhost", S::kAll,
     &Config::DbHostname, nullptr, true, ParseText},
    {"DbName", kFlagDbName, "QUILLFEN_DBNAME", "", S::kAll, &Config::DbName,
     nullptr, true, ParseText},
    {"DbPort", kFlagPort, "QUILLFEN_DBPORT", "3306", S::kAll, &Config::DbPort,
     nullptr, false, ParsePort},
    {"DbType", kFlagDbType, "QUILLFEN_DBTYPE", "mysql", S::kAll,
     &Config::DbType, nullptr, true, ParseDbTypeWord},
    {"DbUsername", kFlagUser, "QUILLFEN_DBUSERNAME", "", S::kAll,
     &Config::DbUsername, nullptr, false, ParseText},
    {"IndexPrefix", kFlagIndexPrefix, "QUILLFEN_INDEXPREFIX", "idx", S::kAll,
     &Config::IndexPrefix, nullptr, false, ParseText},
    {"IndexSuffix", kFlagIndexSuffix, "QUILLFEN_INDEXSUFFIX", "", S::kAll,
     &Config::IndexSuffix, nullptr, false, ParseText},
    {"MigrationDirectory", kFlagMigDir, "QUILLFEN_MIGRATIONDIRECTORY", "./",
     S::kAll, &Config::MigrationDirectory, MigDir, false, ParseText},
    {"MigrationFileExtension", kFlagMigFileExtn,
     "QUILLFEN_MIGRATIONFILEEXTENSION", "qlfen", S::kAll,
     &Config::MigrationFileExtension, nullptr, false, ParseText},
    {"MigrationFilePrefix", kFlagMigFilePrefix, "QUILLFEN_MIGRATIONFILEPREFIX",
     "", S::kAll, &Config::MigrationFilePrefix, nullptr, false, ParseText},
    {"MigrationOutputFormat", kFlagMigOutput, "QUILLFEN_MIGRATIONOUTPUTFORMAT",
     "json", S::kAll, &Config::MigrationOutputFormat, Lower, false,
     ParseMigrationFormat},
    {"MigrationTableName", kFlagMigTableName, "QUILLFEN_MIGRATIONTABLENAME",
     "schema_migrations", S::kAll, &Config::MigrationTableName, Lower, false,
     ParseText},
    // After DbType, which decides the modes there are.
    {"SslMode", kFlagSslMode, "QUILLFEN_SSLMODE", "", S::kAll, &Config::SslMode,
     nullptr, false, ParseSslMode},
    {"SslRootCert", kFlagSslRootCert, "QUILLFEN_SSLROOTCERT", "", S::kAll,
     &Config::SslRootCert, nullptr, false, ParseText},
    // Which database may take it is for the actions that connect to say
    // (CheckSchemaSetting): a fleet's own settings name no database.
    {"Schema", kFlagSchema, "QUILLFEN_SCHEMA", "", S::kAll, &Config::Schema,
     nullptr, false, ParseText},
}};

// The value below the flag: the first of the row's sources that gives one,
// else the default (source ""). `above_url` says that the source stands
// above a URL's (a variable over an environment URL).
FoundValue Below(const SettingDef& def, const Environment& env,
                 const SettingLayers& layers, bool* above_url) {
  if (def.sources == Sources::kAll) {
    // Lookup gets the normaliser because the caller cannot tell in time whether a variable or the
    // file gave the text: a variable's "App_Versions" becomes "app_versions", while the file's
    // "Hist" stays as written.
    SettingLayers::Found found =
        layers.Lookup(def.field, def.variable, def.normalise);
    if (!found.source.empty()) {
      *above_url = found.above_url;
      return {std::move(found.value), std::move(found.source)};
    }
  } else if (std::optional<std::string> text =
                 Get(env, std::string(def.variable))) {
    // No normaliser is applied on this branch, which works as long as the rows that have one are
    // kAll rows. above_url is left alone too, since ResolveSettings reads it for kAll rows only.
    return {std::move(*text), std::string(def.variable)};
  } else if (def.sources == Sources::kVariableAndFile &&
             !layers.FromFile(def.field).empty()) {
    // The row's sources are tested before FromFile is asked, because a kVariable row has a null
    // field. An empty text in the file counts as not given.
    return {layers.FromFile(def.field), "the configuration file"};
  }
  // The empty source is what later tells a default from a given value: TargetNote skips it, and a
  // port from here does not count as given. Defaults are not normalised, so the table must hold
  // them in their final form, as "./" and "json" are.
  return {std::string(def.default_value), ""};
}

}  // namespace

// The span views a table of static storage, so it stays valid for the whole run.
std::span<const SettingDef> SettingTable() { return kSettings; }

std::string NormaliseMigDir(const std::string& value) {
  // Without this, an empty text would reach the npos case below and become "/", and -migDir= would
  // then win as the root directory instead of counting as not given.
  if (value.empty()) return value;
  size_t end = value.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  // For "/var/db//" the last character that is no slash is at index 6, so the first 7 are kept and
  // one slash is added: "/var/db/".
  return value.substr(0, end + 1) + "/";
}

// Rows parsed before a failure have already changed r.settings, so after an error the Settings are
// half resolved. target_sources is appended to and not cleared, so r must start with it empty, as
// ResolveForAction passes it.
Status ResolveSettings(const FlagValues& flags, const Environment& env,
                       Resolution& r) {
  for (const SettingDef& def : kSettings) {
    std::string typed = flags.Given(def.flag) ? flags.Text(def.flag) : "";
    // Normalising comes before the test for empty, so from_flag judges the very text that will be
    // stored.
    if (def.normalise != nullptr) typed = def.normalise(std::move(typed));
    const bool from_flag = !typed.empty();
    bool above_url = from_flag;
    FoundValue value =
        from_flag ? FoundValue{std::move(typed), "-" + std::string(def.flag)}
                  : Below(def, env, r.layers, &above_url);
    // A flag's source is left out, so a database named by flags alone yields no note. The empty
    // source of a default is pushed as well; TargetNote drops it.
    if (def.names_database && !from_flag) {
      r.target_sources.push_back(value.source);
    }
    // Recorded before parsing, so url_server sees the text as found. Complete asks it afterwards
    // whether the URL's password may go to the server that won.
    if (def.sources == Sources::kAll) {
      r.url_server.Record(def.field, value.text, value.source, above_url);
    }
    QF_RETURN_IF_ERROR(def.parse(def, value, r));
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
