// The SQL text of migrations for one kind of database: the statement
// builders, a section translated into the statements to run, the history
// table's statements and the conversion of column types.
//
// Pure text: values in, text out. A writer holds no connection and links
// no client library, so the generator's direct-SQL storage (names bare, no
// index prefix or suffix: SqlNames{}) and anything that only prints SQL use
// it without a database; a session writes with its database's quote and
// the configured index prefix, suffix and history table.
#ifndef QUILLFEN_SQL_SQL_WRITER_H_
#define QUILLFEN_SQL_SQL_WRITER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"

namespace quillfen {

// What a writer puts into statements besides the records' own texts.
struct SqlNames {
  std::string quote;          // identifier quote; empty leaves names bare
  std::string index_prefix;   // IndexPrefix
  std::string index_suffix;   // IndexSuffix
  std::string history_table;  // MigrationTableName
  // The schema the history, checksum and lock tables are in (PostgreSQL's
  // -schema); "" leaves their names unqualified.
  std::string schema = "";
};

// A column to add: its column text (quoted name and one blank), its
// canonical type followed by its NOT NULL, DEFAULT and UNIQUE clauses, and
// whether it is part of the primary key (then `name` is its quoted name).
// A foreign key column also has its constraint's quoted name and the
// REFERENCES clause.
struct ColumnDef {
  std::string column;
  std::string dataType;
  bool primaryKey = false;
  std::string name{};
  std::string foreignKey{};
  std::string references{};
};

// What a rebuild of a SQLite table starts from, as the database holds it:
// the table's CREATE TABLE statement ("" when there is no such table) and
// the CREATE statements of its indexes and triggers, in the order they
// are made again.
struct TableSchema {
  std::string create;
  std::vector<std::string> dependents;
};

// A table as a record names it: its schema ("" for none) and its name.
struct RecordTable {
  std::string schema;
  std::string table;
};

// The run lock's row (SqlWriter::lockTable()) as the fencing statements
// read and write it: besides owner and lease_expires, a token the holder drew
// when it took the row (what tells its holdings apart), a counter of its
// renewals (what a waiter watches on its own clock), the holder's lease in
// seconds, and the migration whose statements that cannot be rolled back may
// have been sent ("" for none; "up V" or "down V"). An owner of "" is a row
// that no run holds, kept for the migration it names.
struct LockRowState {
  std::string owner;
  long long token = 0;
  long long renewals = 0;
  long long lease = 0;
  long long expires = 0;  // lease_expires as it stands, never compared
  std::string in_flight;
  bool operator==(const LockRowState&) const = default;
};

class SqlWriter {
 public:
  virtual ~SqlWriter() = default;
  SqlWriter(const SqlWriter&) = delete;
  SqlWriter& operator=(const SqlWriter&) = delete;

  const SqlNames& names() const { return names_; }
  // The database whose statements the writer writes.
  virtual DbType dbType() const = 0;

  // ---- Translation ----
  // The statement(s) generated from the section's operation records (stored
  // SQL excluded), names quoted; empty when the section holds none. Fails
  // (kUnsupportedType) for an unknown type and (kFile) when more than one
  // record would yield a statement or an index type is no word.
  Result<std::vector<std::string>> ReturnQuery(const UpDown& mig) const;
  // ReturnQuery, naming the section in its error ("up", "down" or "").
  // Names are checked first (CheckNames).
  //
  // Where the database cannot make a record's change with ALTER TABLE
  // (SQLite: a column's type, nullability or default changed, a foreign
  // key or check added or dropped, a primary key added or dropped, a
  // foreign key column dropped) the statements rebuild the table
  // (RebuildStatements) from `current`, the table as the database holds
  // it (TableToRebuild names it). Without `current` they are the one line
  // "-- rebuild of table ...", which only says so: for what prints
  // statements without a database.
  Result<std::vector<std::string>> Translate(
      const UpDown& mig, std::string_view section,
      const TableSchema* current = nullptr) const;
  // The table whose rebuild section `mig`'s record needs (see Translate);
  // nullopt where the database alters it in place. Only SQLite rebuilds.
  virtual std::optional<RecordTable> TableToRebuild(
      const UpDown& /*mig*/) const {
    return std::nullopt;
  }
  // OK when every name of the section's records fits the database's names
  // (sql::CheckNameLength): each table and column name, and the index name
  // an index record derives (IndexNameOf, with this writer's prefix and
  // suffix). Otherwise kFile naming the first that does not, after
  // "in the <section> section, " when `section` is not empty. Nothing is
  // ever cut short to fit.
  Status CheckNames(const UpDown& mig, std::string_view section) const;

  // ---- Statement builders ----
  // They only build text: arguments are used exactly as given (names come
  // quoted from ReturnQuery, column texts with their trailing blank, types
  // canonical); nothing is trimmed or checked, no closing semicolon.

  // "CREATE TABLE " tableName " (" definitions joined with "," ")"
  std::string createTable(const std::string& tableName,
                          const std::vector<std::string>& fieldDataType) const;
  // "DROP TABLE " tableName
  std::string dropTable(const std::string& tableName) const;
  // "ALTER TABLE " tableName " ADD " columnName " " dataType
  std::string addColumn(const std::string& tableName,
                        const std::string& columnName,
                        const std::string& dataType) const;
  // "ALTER TABLE " tableName " DROP " columnName
  std::string dropColumn(const std::string& tableName,
                         const std::string& columnName) const;
  // "CREATE " indexType upper-cased " INDEX " name " ON " tableName "( "
  // the column texts in the given order joined with "," " )". The name is
  // indexName(field); `field` is not reordered.
  std::string addIndex(const std::string& tableName,
                       const std::string& indexType,
                       const std::vector<std::string>& field) const;
  // Drops the index addIndex(tableName, any type, field) created; a typed
  // drop names the index like an untyped one.
  virtual std::string dropIndex(
      const std::string& tableName, const std::string& indexType,
      const std::vector<std::string>& field) const = 0;
  virtual std::string renameTable(const std::string& oldTableName,
                                  const std::string& newTableName) const = 0;
  // Every column of one add-column / drop-column record, as the statements
  // to run in order. One column gives exactly addColumn / dropColumn, with
  // " PRIMARY KEY" after its type when it is a primary key column.
  virtual std::vector<std::string> addColumns(
      const std::string& tableName,
      const std::vector<ColumnDef>& columns) const = 0;
  virtual std::vector<std::string> dropColumns(
      const std::string& tableName,
      const std::vector<std::string>& columns) const = 0;

  // "ALTER TABLE " tableName " RENAME COLUMN " oldName " TO " newName
  std::string renameColumn(const std::string& tableName,
                           const std::string& oldName,
                           const std::string& newName) const;

  // The index name of the column texts `field` with the index prefix and
  // suffix (sql::IndexName), as it stands in statements
  // (sql::IndexNameInStatement).
  std::string indexName(const std::vector<std::string>& field) const;
  // The index name (sql::IndexName, before any quoting for the statement)
  // that the index statements of a record with these columns derive.
  std::string IndexNameOf(const std::vector<Column>& columns) const;
  // The name the statements of an index record use: its IndexName as
  // written when it has one, else IndexNameOf its columns.
  std::string IndexNameOf(const AddIndex& record) const;
  std::string IndexNameOf(const DropIndex& record) const;
  // The name of the foreign key of `column` in table `table` (the record's
  // table name, without its schema): "fk_" table "_" column.
  static std::string ForeignKeyName(const std::string& table,
                                    const std::string& column);

  // The canonical type of `dt` in this database's table (ConvertDataType).
  Result<std::string> dataTypeConversion(const std::string& dt) const;

  // ---- History table ----
  enum class History { kCreate, kLast, kAll, kCheck, kInsert, kDelete };
  // The history statement `which`, with the table name and "version" in
  // the quote (a quote inside doubled) and `version` as a text literal
  // (kCheck, kInsert, kDelete). For the MySQL quote, the default table and
  // version 20150217103000:
  //   CREATE TABLE `schema_migrations` (`version` VARCHAR(15) NOT NULL
  //   PRIMARY KEY)  (SQLite adds WITHOUT ROWID, as for the checksum table)
  //   SELECT max(`version`) FROM `schema_migrations`
  //   SELECT `version` FROM `schema_migrations`
  //   SELECT `version` FROM `schema_migrations` WHERE
  //   `version`='20150217103000'
  //   INSERT INTO `schema_migrations`(`version`) VALUES ('20150217103000')
  //   DELETE FROM `schema_migrations` WHERE `version`='20150217103000'
  std::string historyStatement(History which,
                               const std::string& version = "") const;

  // ---- Checksum table ----
  // The companion of the history table, "<history table>_checksums": one
  // row per version whose file's checksum is known (version VARCHAR(15)
  // primary key, checksum CHAR(64), applied_at the database's current
  // timestamp when the row was written).
  std::string checksumTable() const;
  enum class Checksums { kCreate, kAll, kApply, kRepair, kDelete };
  // The checksum statement `which` (sql_writer.cc gives each), names
  // quoted as in historyStatement, `version` and `checksum` as literals.
  std::string checksumStatement(Checksums which,
                                const std::string& version = "",
                                const std::string& checksum = "") const;

  // ---- Lock table ----
  // "<history table>_lock": the run lock of -lockMode=table as a row (name
  // the primary key, owner the holder's description, lease_expires the
  // database clock's Unix time when the lease runs out).
  std::string lockTable() const;
  enum class Lock {
    kCreate,    // CREATE TABLE IF NOT EXISTS of the lock table
    kTake,      // INSERT of the row for `owner`, its lease `lease` from now
    kRead,      // SELECT owner and the seconds its lease has left
    kTakeOver,  // the row given to `owner` if `holder` still has it and
                // its lease has run out (compare and set)
    kRenew,     // the lease of `owner` moved to `lease` from now
    kRelease,   // DELETE of the row while `owner` has it
    kRemove,    // DELETE of the row, whoever has it
  };
  std::string lockStatement(Lock which, const std::string& owner = "",
                            long long lease = 0,
                            const std::string& holder = "") const;

  using LockRow = LockRowState;
  enum class FencedLock {
    kInspect,   // SELECT owner, token, renewals, lease_seconds, in_flight,
                // lease_expires
    kTake,      // INSERT of `mine`
    kTakeOver,  // the row given to `mine` if it is still `seen` (compare
                // and set); its in_flight is kept
    kRenew,     // renewals counted up and the lease moved, while `mine`
                // holds it; fails when it does not
    kFence,     // as kRenew, in_flight set to mine.in_flight
    kFree,      // owner "" and the lease gone, while `mine` holds it
    kUnlock,    // owner "", whoever holds it
  };
  // Statement `which`; kRenew and kFence are texts that fail (with the
  // database's error for an impossible computation) when no row changed,
  // of fenceStatements() statements. Needs the lock table's columns
  // (lockColumnAdds() adds those an older table lacks).
  std::string fencedLockStatement(FencedLock which, const LockRow& mine,
                                  const LockRow& seen = {}) const;
  // How many statements a kRenew or kFence text holds.
  virtual size_t fenceStatements() const { return 2; }
  // History statement kInsert or kDelete of `version` that also fences it:
  // it fails (with the database's error for an impossible computation)
  // unless the lock row is `mine`'s, so that a migration's transaction
  // whose run lost the row is rolled back at no cost of a statement of its
  // own. PostgreSQL counts the renewal up in it; SQLite, whose transaction
  // holds the database's write lock against any takeover, only reads the
  // row. MySQL, whose migrations have no transaction, gets the plain
  // statement (its fence goes before the statements, kFence).
  std::string fencedHistoryStatement(History which, const std::string& version,
                                     const LockRow& mine) const;
  // The ALTER TABLE statements that add each column a lock table made
  // without them lacks; one that fails may have lost a race with another
  // run adding it.
  std::vector<std::string> lockColumnAdds() const;

  // ---- Pieces ----
  // `name` in the quote (sql::Quoted).
  std::string Name(std::string_view name) const;
  // A table of quillfen's own (history, checksum, lock) as its statements
  // name it: Name, after the quoted schema and "." when there is one.
  std::string OwnTable(std::string_view name) const;
  // A table of a record: Name(table), after Name(schema) and "." when the
  // record names a schema (each part quoted apart).
  std::string TableName(std::string_view schema, std::string_view table) const;
  // `value` as a text literal of this database (sql::Literal, with "\"
  // doubled where it escapes: by default MySQL).
  std::string Literal(std::string_view value) const;
  // Whether Literal doubles "\": the server reads it as an escape (MySQL
  // unless NO_BACKSLASH_ESCAPES, PostgreSQL with
  // standard_conforming_strings off). A session sets it as its connection
  // says; a writer without one keeps its database's default.
  bool backslash_escapes() const { return backslash_escapes_; }
  void set_backslash_escapes(bool escapes) { backslash_escapes_ = escapes; }
  // A column's default value as it follows DEFAULT: as it stands when it is
  // a number (sql::IsPlainDefault) or one of true, false, null and
  // current_timestamp in any letter case, otherwise as a text literal.
  std::string DefaultValue(std::string_view value) const;

 protected:
  // `types` is the database's table of the catalogue; it must outlive the
  // writer.
  SqlWriter(SqlNames names, const TypeTable& types, bool backslash_escapes);

  // "ALTER TABLE " tableName " " clauses joined with ", ": the one-statement
  // form of several column changes. The primary key columns of `add` say
  // " PRIMARY KEY" when there is one; two or more get one
  // "ADD PRIMARY KEY (a,b)" clause after the added columns.
  // The foreign keys of `add` follow as "ADD CONSTRAINT" clauses (on
  // MySQL each after an "ADD INDEX" of the same name, so that dropping the
  // key can drop the index it came with); `drop_keys` (quoted constraint
  // names) are dropped before the columns of `drop`.
  std::vector<std::string> JoinedColumnClauses(
      const std::string& tableName, const std::vector<ColumnDef>& add,
      const std::vector<std::string>& drop,
      const std::vector<std::string>& drop_keys = {}) const;

 public:
  // ---- What the databases write differently ----
  // What follows a column's type when it is an identity column (PostgreSQL
  // GENERATED BY DEFAULT AS IDENTITY, MySQL NOT NULL AUTO_INCREMENT); its
  // type itself on SQLite, where INTEGER PRIMARY KEY numbers the rows.
  virtual std::string IdentityClause() const = 0;
  virtual std::string IdentityType(const std::string& type) const {
    return type;
  }
  // The clause that drops foreign key `name` (quoted): DROP CONSTRAINT, on
  // MySQL DROP FOREIGN KEY.
  virtual std::string DropForeignKeyClause(const std::string& name) const {
    return "DROP CONSTRAINT " + name;
  }
  // MySQL: each foreign key gets an index of its own name.
  virtual bool IndexesForeignKeys() const { return false; }
  // The clauses after "ALTER TABLE t " that give column `column` (quoted)
  // type `type` (canonical) and, as `c` says, NOT NULL or not and its
  // default or none. By default PostgreSQL's ALTER COLUMN clauses.
  virtual std::vector<std::string> ChangeColumnClauses(
      const std::string& column, const std::string& type,
      const Column& c) const;
  // The table an index statement names and the name it gives the index,
  // for a record in `schema`: by default the table qualified and the name
  // bare (the index lives in its table's schema); SQLite qualifies the
  // index's name instead.
  virtual std::string IndexTable(const std::string& schema,
                                 const std::string& table) const {
    return TableName(schema, table);
  }
  virtual std::string IndexInSchema(const std::string& /*schema*/,
                                    const std::string& index) const {
    return index;
  }
  // What an index record whose Online is "true" adds to its statement, so
  // that the table's writes go on while the index is built or dropped: the
  // words after INDEX (PostgreSQL " CONCURRENTLY IF NOT EXISTS" for a
  // build and " CONCURRENTLY IF EXISTS" for a drop, so that a run after one
  // whose statement completed unrecorded finds it done), and what follows
  // the statement
  // (MySQL " ALGORITHM=INPLACE LOCK=NONE" after CREATE INDEX, ",
  // ALGORITHM=INPLACE, LOCK=NONE" after ALTER TABLE: a server that cannot
  // refuses rather than copying the table or blocking its writes). SQLite
  // has neither: its statement stays plain.
  virtual std::string_view OnlineIndexWords(bool /*create*/) const {
    return "";
  }
  virtual std::string_view OnlineIndexOptions(bool /*alter*/) const {
    return "";
  }
  // True when the statements of `mig` cannot run inside a transaction
  // block (PostgreSQL's concurrent index builds and drops), so that its
  // migration runs without one.
  virtual bool RefusesTransaction(const UpDown& /*mig*/) const { return false; }
  // "DROP INDEX " followed by the index (qualified by its schema); MySQL
  // drops it through its table.
  virtual std::string DropIndexNamed(const std::string& table,
                                     const std::string& schema,
                                     const std::string& index) const;

 protected:
  // The statements of a change SQLite makes by rebuilding table `table`
  // (sqlite_rebuild.cc): the record of `mig` applied to `current`'s
  // definition. Without `current`, the one comment line Translate
  // describes. Fails (kFile) when `current` holds no such table, its
  // definition cannot be taken apart, or the record names a column or a
  // constraint it does not have.
  Result<std::vector<std::string>> RebuildStatements(const RecordTable& table,
                                                     const TableSchema* current,
                                                     const UpDown& mig) const;

  // `parts` joined with `separator` between them.
  static std::string Join(const std::vector<std::string>& parts,
                          std::string_view separator);

  // The checksum table's pieces that differ between databases: the type of
  // applied_at, what follows the column list of its CREATE TABLE, and an
  // INSERT of `values` into `columns` of `table` (quoted, the first column
  // the key) that, where a row with that key exists, gives its `updated`
  // columns the new values instead (an upsert; by default INSERT ... ON
  // CONFLICT (key) DO UPDATE SET ...).
  virtual std::string_view AppliedAtType() const { return "TIMESTAMP"; }
  virtual std::string_view ChecksumTableOptions() const { return ""; }
  // The database clock's Unix time in whole seconds, as a signed integer.
  virtual std::string_view EpochNow() const = 0;
  // `update` (of the lock row) as a text that fails when it changed no
  // row: by default the update and a SELECT that fails on the database's
  // count of changed rows; PostgreSQL one statement.
  virtual std::string FailUnlessChanged(const std::string& update) const = 0;
  // fencedHistoryStatement's text for history table `table` and its column
  // `column`, the value `value` (a literal), the lock row's renewal
  // `update` (by owner and token) and the condition `held` (" WHERE ...")
  // that finds the row while it is still this run's.
  virtual std::string FencedHistory(History which, const std::string& table,
                                    const std::string& column,
                                    const std::string& value,
                                    const std::string& update,
                                    const std::string& held) const;
  virtual std::string Upsert(const std::string& table,
                             const std::vector<std::string>& columns,
                             const std::vector<std::string>& values,
                             const std::vector<std::string>& updated) const;

 private:
  SqlNames names_;
  const TypeTable& types_;
  bool backslash_escapes_;
};

// "PRIMARY KEY (" the quoted names joined with "," ")".
std::string PrimaryKeyClause(const std::vector<std::string>& names);

// A writer for `db_type` with its type table from `catalogue`, which must
// outlive it.
std::unique_ptr<SqlWriter> NewSqlWriter(DbType db_type,
                                        const Catalogue& catalogue,
                                        SqlNames names);

// The writers of each database (mysql_writer.cc, postgres_writer.cc,
// sqlite_writer.cc); NewSqlWriter picks one.
std::unique_ptr<SqlWriter> NewMySqlWriter(const Catalogue& catalogue,
                                          SqlNames names);
std::unique_ptr<SqlWriter> NewPostgresWriter(const Catalogue& catalogue,
                                             SqlNames names);
std::unique_ptr<SqlWriter> NewSqliteWriter(const Catalogue& catalogue,
                                           SqlNames names);

}  // namespace quillfen

#endif  // QUILLFEN_SQL_SQL_WRITER_H_
