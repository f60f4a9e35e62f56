// The MySQL / MariaDB dialect: backtick quote, MySQL's type table, console
// prefix "MySQL---".
#ifndef QUILLFEN_DIALECT_MYSQL_DIALECT_H_
#define QUILLFEN_DIALECT_MYSQL_DIALECT_H_

#include "dialect/dialect.h"

namespace quillfen {

class MySQLStruct : public SqlDialect {
 public:
  // The catalogue and console must outlive the dialect.
  MySQLStruct(const Catalogue& catalogue, Console& console);

  // Where Init connects for settings `c`: DbHostname (a host written as
  // host:port brings its own port, which wins), DbPort (empty: 3306),
  // DbUsername, DbPassword, DbName.
  static ConnectParams ConnectParamsFor(const Config& c);

  // The GET_LOCK name of the run lock for database `db` and history table
  // `table`: "quillfen:<db>:<table>", or, when that would exceed MySQL's 64
  // characters or either name holds a ":", "quillfen:" and 16 hex digits
  // of a hash of both names.
  static std::string RunLockName(const std::string& db,
                                 const std::string& table);

  bool RollsBackSchemaChanges() const override { return false; }
  // Looked up in information_schema.tables of the current database, the
  // name compared exactly.
  Result<bool> HistoryTableExists() override;

  // "ALTER TABLE " tableName " DROP INDEX " name, typed or not.
  std::string dropIndex(const std::string& tableName,
                        const std::string& indexType,
                        const std::vector<std::string>& field) const override;
  // "ALTER TABLE " oldTableName " RENAME " newTableName
  std::string renameTable(const std::string& oldTableName,
                          const std::string& newTableName) const override;
  // One statement, the clauses joined with ", ".
  std::vector<std::string> addColumns(
      const std::string& tableName,
      const std::vector<ColumnDef>& columns) const override;
  std::vector<std::string> dropColumns(
      const std::string& tableName,
      const std::vector<std::string>& columns) const override;

 protected:
  Result<std::unique_ptr<Connection>> Open(const Config& c,
                                           bool read_only) const override;
  // "SELECT GET_LOCK('<RunLockName>', 0)"
  std::string TryRunLockQuery() const override;
  // "SELECT RELEASE_LOCK('<RunLockName>')"
  std::string UnlockRunQuery() const override;
  std::string LockDescription() const override;
  // Empty: MySQL commits every schema change at once.
  std::string BeginStatement() const override { return ""; }
  // A text of several statements runs them in order, each committed on its
  // own, and stops at the first failure.
  bool BatchesStatements() const override { return true; }
};

}  // namespace quillfen

#endif  // QUILLFEN_DIALECT_MYSQL_DIALECT_H_
