// MySQL / MariaDB on a live database: the session's lock and statement
// timeouts, the sessions that held a lock a statement gave up waiting for,
// and an ALTER's progress.
#include <cstdlib>

#include "session/mysql/session.h"
#include "session/schema_inspector.h"

namespace quillfen {
namespace {

// The most each variable takes: a wait without limit.
constexpr long long kMostLockWait = 31536000;          // lock_wait_timeout
constexpr long long kMostInnodbLockWait = 1073741824;  // innodb_...

// The columns BlockerLines reads, of the process list `p` and the InnoDB
// transaction `t` of each session.
constexpr char kBlockerColumns[] =
    "SELECT DISTINCT p.id, p.user, p.host, CONCAT(p.command, IF(p.state IS "
    "NULL OR p.state = '', '', CONCAT(': ', p.state))), t.trx_started, "
    "LEFT(p.info, 80) FROM ";

}  // namespace

// Builds one SET SESSION statement for both lock waits and, if asked for, the statement limit. A
// lock wait of 0 stands for no limit and becomes each variable's maximum. With a lock wait of 5
// and a statement limit of 30, MariaDB gets 5, 5 and max_statement_time = 30, MySQL gets 5, 5 and
// max_execution_time = 30000, as it counts in milliseconds.
Result<std::vector<std::string>> MySQLStruct::TimeoutStatements(
    const RunSafety& safety, bool /*in_transaction*/) {
  const long long wait = safety.db_lock_timeout.count();
  std::string set = "SET SESSION lock_wait_timeout = " +
                    std::to_string(wait == 0 ? kMostLockWait : wait) +
                    ", innodb_lock_wait_timeout = " +
                    std::to_string(wait == 0 ? kMostInnodbLockWait : wait);
  // At 0 the limit is left out of the statement, so whatever the session already has stays in
  // force.
  if (const long long run = safety.statement_timeout.count(); run > 0) {
    // The server is asked for its kind once, and only when a statement limit needs it; a failed
    // query leaves this unset, so the next call asks again.
    if (!mariadb_) {
      if (connection() == nullptr) return NotConnected();
      Result<std::optional<std::string>> version =
          connection()->QueryValue("SELECT VERSION()");
      if (!version.ok()) return version.status();
      mariadb_ = version->value_or("").find("MariaDB") != std::string::npos;
    }
    // MySQL's limit applies to SELECT statements only.
    set += *mariadb_ ? ", max_statement_time = " + std::to_string(run)
                     : ", max_execution_time = " + std::to_string(run * 1000);
  }
  return std::vector<std::string>{set};
}

// Works by best effort: without a connection, or when both queries fail, the list is empty and no
// error is reported. An empty `table` drops the table filter, and CONNECTION_ID() keeps this
// session out of its own list.
std::vector<std::string> MySQLStruct::BlockersAfter(const std::string& table) {
  if (connection() == nullptr) return {};
  const std::string of_table =
      table.empty() ? "" : " AND m.table_name = " + writer().Literal(table);
  Result<std::vector<std::vector<std::string>>> rows = connection()->QueryRows(
      std::string(kBlockerColumns) +
      "information_schema.metadata_lock_info m JOIN "
      "information_schema.processlist p ON p.id = m.thread_id LEFT JOIN "
      "information_schema.innodb_trx t ON t.trx_mysql_thread_id = p.id "
      "WHERE m.thread_id <> CONNECTION_ID() AND m.table_schema = "
      "DATABASE()" +
      of_table + " ORDER BY p.id");
  // A query that succeeds but finds no holder ends here too; only a failed one leads to the
  // fallback.
  if (rows.ok()) return BlockerLines(*rows, "id", "host");
  // Without the plugin the holder is among the open transactions.
  rows = connection()->QueryRows(
      std::string(kBlockerColumns) +
      "information_schema.innodb_trx t JOIN information_schema.processlist "
      "p ON p.id = t.trx_mysql_thread_id WHERE p.id <> CONNECTION_ID() ORDER "
      "BY p.id");
  if (!rows.ok()) return {};
  std::vector<std::string> lines = BlockerLines(*rows, "id", "host");
  // The note is added only above real lines, so an empty list still means that nothing was found.
  if (!lines.empty()) {
    lines.insert(
        lines.begin(),
        "(the server has no METADATA_LOCK_INFO, the metadata_lock_info "
        "plugin, so these are the sessions with an open transaction, "
        "which hold their tables' metadata locks)");
  }
  return lines;
}

// Under no_table_copy, has the section's one generated statement tried on an empty copy of its
// table, then either pins the algorithm the server accepted or refuses the migration.
Status MySQLStruct::AdjustSteps(const UpDown& mig,
                                std::vector<SectionStep>& steps) {
  if (!live().no_table_copy) return Status::Ok();
  for (const AddIndex& r : mig.AddIndex) {
    if (r.Online == "true") return Status::Ok();
  }
  for (const DropIndex& r : mig.DropIndex) {
    if (r.Online == "true") return Status::Ok();
  }
  SectionStep* generated = nullptr;
  // Runs through all steps to be sure there is just one generated statement. The pointer kept goes
  // into `steps`, which must not grow or shrink before the append below.
  for (SectionStep& step : steps) {
    if (step.kind != SectionStep::Kind::kGenerated) continue;
    if (generated != nullptr) return Status::Ok();  // no single statement
    generated = &step;
  }
  if (generated == nullptr) return Status::Ok();
  // The probe creates and drops a scratch table, and such statements commit implicitly in MySQL,
  // so an open transaction on this connection would not survive it.
  Result<std::unique_ptr<SchemaInspector>> inspector = Inspector();
  if (!inspector.ok()) return inspector.status();
  Result<std::optional<AlterProbe>> probe = (*inspector)->ProbeWithoutCopy(mig);
  if (!probe.ok()) return probe.status();
  if (!probe->has_value()) return Status::Ok();  // nothing that copies
  const AlterProbe& p = **probe;
  // Empty means the server turned down both INSTANT and INPLACE with LOCK=NONE; the reason is its
  // message for the latter.
  if (p.algorithm.empty()) {
    return Status(
        ErrorKind::kRefused,
        "-noTableCopy: the server would copy the table " + p.table +
            " (or block its writes) to run " + p.statement +
            ", as it showed on an empty copy of the table: " + p.reason +
            "\nNothing was run, and the table was not touched. Make the "
            "change in steps the server takes in place (a new column, "
            "filled in batches, instead of a changed one), or run it "
            "without -noTableCopy at a quiet time.");
  }
  // The text brings its own separator: ", ALGORITHM=INPLACE, LOCK=NONE" after an ALTER TABLE, the
  // same without commas after other statements. Naming the algorithm makes the server fail on the
  // real table instead of falling back to a copy.
  generated->sql += p.algorithm;
  return Status::Ok();
}

// ProgressText reads these columns by position, so their order must match there.
std::string MySQLStruct::ProgressQuery(long long pid) const {
  return "SELECT progress, stage, max_stage FROM "
         "information_schema.processlist "
         "WHERE id = " +
         std::to_string(pid);
}

// Turns a row of ProgressQuery into text: "42.5", "1", "2" gives "42.5 % done (stage 1 of 2)".
// Empty text means there is no progress to show.
std::string MySQLStruct::ProgressText(
    const std::vector<std::string>& row) const {
  if (row.size() < 3 || row[0].empty()) return "";
  const double percent = std::strtod(row[0].c_str(), nullptr);
  // Text that is no number reads as 0 and ends here as well.
  if (percent <= 0) return "";
  std::string text = row[0] + " % done";
  if (row[2] != "0" && !row[2].empty()) {
    text += " (stage " + row[1] + " of " + row[2] + ")";
  }
  return text;
}

}  // namespace quillfen
