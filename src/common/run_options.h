// The options of one run: the settings record and everything else the
// settings resolve (the flags' values, their variables, the configuration
// file), without the password, which travels as a Secret of its own. The
// command line builds it once; the runner and the actions read it.
#ifndef QUILLFEN_COMMON_RUN_OPTIONS_H_
#define QUILLFEN_COMMON_RUN_OPTIONS_H_

#include <chrono>
#include <optional>
#include <string>

#include "common/config.h"
#include "common/db_type.h"
#include "common/document_format.h"
#include "common/lint_mode.h"
#include "common/lock_mode.h"
#include "common/sqlite_journal.h"

namespace quillfen {

struct RunOptions {
  Config config;  // DbPassword is always empty here
  // config.DbType and config.MigrationOutputFormat as parsed: the database
  // to talk to, and the form of migration files (nullopt for a word that is
  // neither json nor xml, which the actions on migration files refuse).
  DbType db_type = DbType::kMySQL;
  std::optional<DocumentFormat> migration_format = DocumentFormat::kJson;
  // Some source gave DbPort (a flag, a URL, a variable, the file); without
  // one config.DbPort holds the built-in default, and a connection goes to
  // the database's standard port.
  bool port_given = false;
  // -lockTimeout: how long up, down and redo wait for another run's lock.
  std::chrono::seconds lock_timeout{60};
  // -lockMode and -lockLease: which run lock, and a table lock's lease.
  LockMode lock_mode = LockMode::kAuto;
  std::chrono::seconds lock_lease{600};
  // -sqliteJournal: the journal mode of a SQLite run's connection.
  SqliteJournal sqlite_journal = SqliteJournal::kAuto;
  // -noTransaction: migrations run without a transaction.
  bool no_transaction = false;
  // -waitTimeout: how long the actions that connect wait for the server.
  std::chrono::seconds wait_timeout{0};
  // -dryRun, -rehearse, -singleTransaction as given.
  bool dry_run = false;
  bool rehearse = false;
  bool single_transaction = false;
  // -allowModified: up, down and redo run although applied files changed.
  bool allow_modified = false;
  // -strictOrder: up refuses pending files older than the newest applied.
  bool strict_order = false;
  // -autoCreate (QUILLFEN_AUTOCREATE, AutoCreate): the history and
  // checksum tables are created where missing.
  bool auto_create = false;
  // -quiet: up, down and redo say one line per migration run and sum up.
  bool quiet = false;
  // -lint, -lintRows and -trace.
  LintMode lint_mode = LintMode::kOff;
  long long lint_rows = 100000;
  std::string trace_file;
  // -dbLockTimeout, -dbLockRetries, -statementTimeout and -noTableCopy: how
  // migrations wait for locks and run on a live database; -online: add's
  // index records are built online.
  std::chrono::seconds db_lock_timeout{5};
  int db_lock_retries = 3;
  std::chrono::seconds statement_timeout{0};
  bool no_table_copy = false;
  bool online = false;
  // -schemaFile: where up, down and redo write the dump of the schema once
  // they changed it; "" for nowhere.
  std::string schema_file;
};

// The settings a session connects with: `options.config`, its DbPort
// emptied (the database's standard port) unless a source gave one.
inline Config ConnectionConfig(const RunOptions& options) {
  Config c = options.config;
  if (!options.port_given) c.DbPort.clear();
  return c;
}

// The DbPort a configuration file written now keeps: the one given, else
// the standard port of the database (none for SQLite), which is what a run
// without one connects to.
inline std::string PortToKeep(const RunOptions& options) {
  if (options.port_given) return options.config.DbPort;
  return std::string(FactsOf(options.db_type).standard_port);
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_RUN_OPTIONS_H_
