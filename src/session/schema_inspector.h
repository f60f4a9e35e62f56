// What reviewing a migration (lint) asks of the database a session is
// connected to: the server's version, how many rows a table holds, and on
// MySQL which algorithm the server takes for a generated ALTER. Everything
// reads only, except MySQL's probe, which makes a scratch table and always
// drops it again.
#ifndef QUILLFEN_SESSION_SCHEMA_INSPECTOR_H_
#define QUILLFEN_SESSION_SCHEMA_INSPECTOR_H_

#include <memory>
#include <optional>
#include <string>

#include "common/status.h"
#include "dbclient/connection.h"
#include "document/migration.h"
#include "sql/sql_writer.h"

namespace quillfen {

struct TableRows {
  long long rows = 0;
  bool estimated = false;  // the server's estimate, not a count
  bool more = false;       // counted up to the limit, and there are more
};

// What MySQL does for the generated statement of one section.
struct AlterProbe {
  std::string table;      // the table the statement alters
  std::string statement;  // as the section's run sends it
  // "instant", "inplace" or "copy": the cheapest the server accepted on an
  // empty copy of the table.
  std::string algorithm;
  // Why it refused the cheaper ones (the server's words), "" for instant.
  std::string reason;
};

// The rows of `table` (a name as the statement writes it), counted up to
// `limit` + 1: what an inspector gives where the server keeps no usable
// estimate.
Result<TableRows> CountRowsUpTo(Connection& db, const std::string& table,
                                long long limit);

class SchemaInspector {
 public:
  virtual ~SchemaInspector() = default;
  SchemaInspector(const SchemaInspector&) = delete;
  SchemaInspector& operator=(const SchemaInspector&) = delete;

  // The server's version as it gives it ("15.4", "10.11.6-MariaDB",
  // "3.40.1").
  virtual Result<std::string> ServerVersion() = 0;
  // How many rows table `name` (in `schema`; "" where the session finds
  // it) holds: the server's estimate where it keeps a usable one, else a
  // count that stops after `limit` + 1 rows. Nullopt when there is no such
  // table.
  virtual Result<std::optional<TableRows>> Rows(const std::string& schema,
                                                const std::string& name,
                                                long long limit) = 0;
  // MySQL: runs the statement `section` generates (an add or drop of
  // columns or an index) on an empty copy of its table (CREATE TABLE ...
  // LIKE, under a name no table has) with ALGORITHM=INSTANT, then INPLACE,
  // then COPY, and drops the copy whatever happened. Nullopt where there is
  // nothing to probe: another kind of statement, a table that does not
  // exist, another database. Fails with the server's error when even COPY
  // fails (the migration itself would fail so).
  virtual Result<std::optional<AlterProbe>> ProbeAlgorithm(
      const UpDown& /*section*/) {
    return std::optional<AlterProbe>();
  }
  // MySQL, for -noTableCopy: as ProbeAlgorithm, for every record a copy of
  // the table can hold (columns, indexes, checks, foreign keys added), but
  // with ALGORITHM=INSTANT and then ALGORITHM=INPLACE, LOCK=NONE only: the
  // probe's algorithm is the clause the server took, as it follows the
  // statement (", ALGORITHM=INSTANT" after an ALTER TABLE, " ALGORITHM=..."
  // after a CREATE INDEX), or "" when it takes neither (it would copy the
  // table, or block its writes), the reason then its words.
  virtual Result<std::optional<AlterProbe>> ProbeWithoutCopy(
      const UpDown& /*section*/) {
    return std::optional<AlterProbe>();
  }

 protected:
  SchemaInspector() = default;
};

// The inspectors of each database (postgres/, mysql/, sqlite/); `db` and
// `writer` (the session's) must outlive them.
std::unique_ptr<SchemaInspector> NewPostgresInspector(Connection& db,
                                                      const SqlWriter& writer);
std::unique_ptr<SchemaInspector> NewMySqlInspector(Connection& db,
                                                   const SqlWriter& writer);
std::unique_ptr<SchemaInspector> NewSqliteInspector(Connection& db,
                                                    const SqlWriter& writer);

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SCHEMA_INSPECTOR_H_
