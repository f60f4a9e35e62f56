// The constant facts of one database's session: the statements it opens
// transactions and passes with, how it batches, and the queries of its
// locks. One record per database (mysql/, postgres/, sqlite/ session.cc);
// what truly differs in code stays virtual in SqlSession.
#ifndef QUILLFEN_SESSION_SESSION_TRAITS_H_
#define QUILLFEN_SESSION_SESSION_TRAITS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/db_type.h"
#include "dbclient/connection.h"
#include "session/schema_inspector.h"
#include "session/statement_trace.h"
#include "sql/mysql_script.h"
#include "sql/sql_writer.h"

namespace quillfen {

// What a run lock, and a lock of table creation, is named after.
struct LockNames {
  const SqlWriter& writer;  // for literals in the server's mode
  const std::string& database;
  const std::string& history_table;
  const std::string& schema;  // the run's own schema; "" for none
};

struct SessionTraits {
  DbType db_type = DbType::kMySQL;
  // The statement that opens a migration's transaction; "" where schema
  // changes commit at once and cannot be rolled back (MySQL).
  std::string_view begin = "";
  // `begin` takes the database's write lock, which lasts for the
  // migration only, so the history is read again under it (SQLite).
  bool begin_takes_write_lock = false;
  // A pass's one transaction: a setting sent on its own before it, the
  // statement that opens it ("" : `begin`), what undoes the setting after
  // it, and a query whose answer tells that transaction from any other
  // (asked when it opens and after stored SQL; "" for none).
  std::string_view pass_setup = "";
  std::string_view pass_begin = "";
  std::string_view pass_end = "";
  std::string_view pass_identity = "";
  // `begin`, the migration's statements, its history row and COMMIT can go
  // as one text in one round trip (PostgreSQL's simple query protocol).
  bool batches_transaction = false;
  // Outside a transaction, a migration's statements and its history row
  // can go as one text, run in order, each committed on its own, stopping
  // at the first failure (MySQL); not where a text of several statements
  // runs as one transaction block (PostgreSQL) or there is no round trip
  // to save (SQLite).
  bool batches_statements = false;
  // With batches_statements: how the server divides stored SQL into
  // statements, each giving one result, when that is sure (nullopt when
  // not); nullptr where stored SQL always goes in a text of its own.
  std::optional<sql::MySqlScript> (*divide_stored_sql)(std::string_view sql) =
      nullptr;
  // The query that gives the connection's id on the server ("" for none),
  // which a table lock's owner names.
  std::string_view connection_id_query = "";
  // The session lock of the run: queries that try it once (answering "1"
  // or "t" when taken) and release it. Without them the run lock is a
  // lock on the file named after the database with `run_lock_file` added,
  // which the system releases when the process ends.
  std::string (*try_run_lock)(const LockNames&) = nullptr;
  std::string (*release_run_lock)(const LockNames&) = nullptr;
  std::string_view run_lock_file = "";
  // The run lock, and the lock `begin` waits for, as the waiting and
  // time-out lines name them.
  std::string (*run_lock_description)(const LockNames&) = nullptr;
  std::string (*write_lock_description)(const LockNames&) = nullptr;
  // The query that takes the transaction-level lock under which table
  // `table` is created; nullptr where the creation itself is safe against
  // a concurrent one.
  std::string (*create_table_lock)(const LockNames& names,
                                   const std::string& table) = nullptr;
  // Where index names are per schema rather than per table: a query whose
  // one row names the table the index `index` belongs to, as the database
  // writes its name, and whether that is `table` ("t" or "1"); no row for
  // no such index. nullptr where names are per table.
  std::string (*index_owner)(const SqlWriter& writer, const std::string& index,
                             const std::string& table) = nullptr;
  // Where the writer rebuilds tables (SQLite): a query whose rows are the
  // CREATE statements of table `table` ("table" and its text) and of its
  // indexes and triggers (their kind and text), the table's first, which a
  // rebuild starts from; nullptr elsewhere.
  std::string (*table_schema)(const SqlWriter& writer,
                              const RecordTable& table) = nullptr;
  // What lint asks of the database (schema_inspector.h).
  std::unique_ptr<SchemaInspector> (*inspector)(
      Connection& db, const SqlWriter& writer) = nullptr;
  // The trace of a rehearsal's statements; nullptr where the database
  // tells nothing of the kind.
  std::unique_ptr<StatementTracer> (*tracer)(Connection& db,
                                             const SqlWriter& writer) = nullptr;
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SESSION_TRAITS_H_
