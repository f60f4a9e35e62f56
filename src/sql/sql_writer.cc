// The statement builders whose text every database shares, the history
// statements and the writer of each database.
#include "sql/sql_writer.h"

#include "common/text_case.h"
#include "sql/index_name.h"
#include "sql/quoting.h"
#include "sql/type_conversion.h"

namespace quillfen {
namespace {

// The separator goes in before each part but the first, so an empty list gives "" and a single
// part stands alone. Callers that would write broken SQL from an empty list have to check for it
// themselves.
std::string Joined(const std::vector<std::string>& parts,
                   std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

// The names go in as they are, so they must come quoted and there must be at least one.
// JoinedColumnClauses calls this only for two or more key columns.
std::string PrimaryKeyClause(const std::vector<std::string>& names) {
  return "PRIMARY KEY (" + Joined(names, ",") + ")";
}

// `names` is copied or moved in by the caller and then kept, while `types_` only refers to the
// caller's table.
SqlWriter::SqlWriter(SqlNames names, const TypeTable& types,
                     bool backslash_escapes)
    : names_(std::move(names)),
      types_(types),
      backslash_escapes_(backslash_escapes) {}

std::string SqlWriter::Name(std::string_view name) const {
  return sql::Quoted(name, names_.quote);
}

std::string SqlWriter::OwnTable(std::string_view name) const {
  // Qualified, the history stays in its schema even where a migration's
  // stored SQL moves the search_path elsewhere.
  return TableName(names_.schema, name);
}

std::string SqlWriter::TableName(std::string_view schema,
                                 std::string_view table) const {
  if (schema.empty()) return Name(table);
  // Quoting the two parts as one would name a single table with a dot in its name: with the quote
  // `"`, schema app and table users must give "app"."users", not "app.users".
  return Name(schema) + "." + Name(table);
}

// The flag is read at each call, so set_backslash_escapes has to come before the statements are
// built; texts already made keep the form they were written in.
std::string SqlWriter::Literal(std::string_view value) const {
  return sql::Literal(value, backslash_escapes_);
}

std::string SqlWriter::DefaultValue(std::string_view value) const {
  // With -1.5 the number itself follows DEFAULT, while now() becomes the text 'now()' and is not
  // run as a function.
  return sql::IsPlainDefault(value) ? std::string(value) : Literal(value);
}

std::string SqlWriter::createTable(
    const std::string& tableName,
    const std::vector<std::string>& fieldDataType) const {
  return "CREATE TABLE " + tableName + " (" + Joined(fieldDataType, ",") + ")";
}

std::string SqlWriter::dropTable(const std::string& tableName) const {
  return "DROP TABLE " + tableName;
}

std::string SqlWriter::addColumn(const std::string& tableName,
                                 const std::string& columnName,
                                 const std::string& dataType) const {
  // A column text already ends in a blank and one more is added here, so `a` of type INT gives
  // "ADD `a`  INT" with two blanks. The recorded sample statements are compared character by
  // character, so even spacing has to stay as it is.
  return "ALTER TABLE " + tableName + " ADD " + columnName + " " + dataType;
}

std::string SqlWriter::dropColumn(const std::string& tableName,
                                  const std::string& columnName) const {
  return "ALTER TABLE " + tableName + " DROP " + columnName;
}

std::string SqlWriter::addIndex(const std::string& tableName,
                                const std::string& indexType,
                                const std::vector<std::string>& field) const {
  // The blanks inside the parentheses add to those the column texts bring: for type unique and the
  // texts "a " and "b " this gives "CREATE UNIQUE INDEX ... ON t( a ,b  )". An empty type leaves
  // two blanks before INDEX, which SQL accepts.
  return "CREATE " + UpperCase(indexType) + " INDEX " + indexName(field) +
         " ON " + tableName + "( " + Joined(field, ",") + " )";
}

std::string SqlWriter::renameColumn(const std::string& tableName,
                                    const std::string& oldName,
                                    const std::string& newName) const {
  return "ALTER TABLE " + tableName + " RENAME COLUMN " + oldName + " TO " +
         newName;
}

std::string SqlWriter::indexName(const std::vector<std::string>& field) const {
  // IndexNameOf makes the same inner IndexName call and stops there. The two must take the same
  // prefix, suffix and quote, or CheckNames would measure a different name from the one the
  // statements use.
  return sql::IndexNameInStatement(
      sql::IndexName(field, names_.index_prefix, names_.index_suffix,
                     names_.quote),
      names_.quote);
}

std::string SqlWriter::IndexNameOf(const std::vector<Column>& columns) const {
  std::vector<std::string> field;
  // The blank after the quoted name copies the shape of the column texts indexName receives, so
  // that both derive the same name from the same columns.
  for (const Column& c : columns) field.push_back(Name(c.FieldName) + " ");
  return sql::IndexName(field, names_.index_prefix, names_.index_suffix,
                        names_.quote);
}

std::string SqlWriter::IndexNameOf(const AddIndex& record) const {
  // A name written in the record is taken whole: the index prefix and suffix go only into derived
  // names.
  return record.IndexName.empty() ? IndexNameOf(record.Columns)
                                  : record.IndexName;
}

std::string SqlWriter::IndexNameOf(const DropIndex& record) const {
  // This has to follow the same rule as the AddIndex overload, so that a drop names the index its
  // matching add created.
  return record.IndexName.empty() ? IndexNameOf(record.Columns)
                                  : record.IndexName;
}

// The result is unquoted, so it still has to go through Name before it enters a statement. For
// table orders and column user_id it is fk_orders_user_id; as it depends on nothing in the writer,
// adding and dropping a key derive the same name.
std::string SqlWriter::ForeignKeyName(const std::string& table,
                                      const std::string& column) {
  return "fk_" + table + "_" + column;
}

std::vector<std::string> SqlWriter::ChangeColumnClauses(
    const std::string& column, const std::string& type, const Column& c) const {
  const std::string alter = "ALTER COLUMN " + column + " ";
  // All three clauses are written whether or not that property changes, so the column ends up
  // exactly as `c` describes it. Only emptiness of NotNull counts, not its text: an empty NotNull
  // with Default 0 gives TYPE, DROP NOT NULL and SET DEFAULT 0.
  return {
      alter + "TYPE " + type,
      alter + (c.NotNull.empty() ? "DROP NOT NULL" : "SET NOT NULL"),
      alter + (c.Default.empty() ? "DROP DEFAULT"
                                 : "SET DEFAULT " + DefaultValue(c.Default))};
}

std::string SqlWriter::DropIndexNamed(const std::string& /*table*/,
                                      const std::string& schema,
                                      const std::string& index) const {
  // Only the schema is quoted here; `index` must come ready for the statement. The table goes
  // unused because this form finds an index by its own name, and the parameter serves databases
  // that drop an index through its table.
  return "DROP INDEX " + (schema.empty() ? "" : Name(schema) + ".") + index;
}

// Clauses come in a fixed order: added columns, a joint primary key, foreign keys, dropped keys,
// dropped columns. Adding a and b as key columns and dropping c gives ADD a, ADD b, ADD PRIMARY
// KEY (a,b), DROP c in one ALTER TABLE, so a later clause can build on an earlier one.
std::vector<std::string> SqlWriter::JoinedColumnClauses(
    const std::string& tableName, const std::vector<ColumnDef>& add,
    const std::vector<std::string>& drop,
    const std::vector<std::string>& drop_keys) const {
  std::vector<std::string> clauses;
  // The key columns are gathered in a pass of their own, because the form of the first ADD clause
  // already depends on how many there are.
  std::vector<std::string> key;
  for (const ColumnDef& c : add) {
    if (c.primaryKey) key.push_back(c.name);
  }
  for (const ColumnDef& c : add) {
    // Two columns each marked PRIMARY KEY would declare two primary keys, which a table cannot
    // have, so a key of several columns waits for the joint clause below.
    const bool inline_key = c.primaryKey && key.size() == 1;
    clauses.push_back("ADD " + c.column + " " + c.dataType +
                      (inline_key ? " PRIMARY KEY" : ""));
  }
  if (key.size() > 1) clauses.push_back("ADD " + PrimaryKeyClause(key));
  for (const ColumnDef& c : add) {
    if (c.foreignKey.empty()) continue;
    // The index has to be named before the constraint: MySQL uses a suitable index that is there
    // and otherwise makes one itself.
    if (IndexesForeignKeys()) {
      clauses.push_back("ADD INDEX " + c.foreignKey + " (" + c.name + ")");
    }
    clauses.push_back("ADD CONSTRAINT " + c.foreignKey + " FOREIGN KEY (" +
                      c.name + ") " + c.references);
  }
  // Keys go before columns because MySQL refuses to drop a column that a foreign key still needs.
  for (const std::string& k : drop_keys) {
    clauses.push_back(DropForeignKeyClause(k));
  }
  for (const std::string& c : drop) clauses.push_back("DROP " + c);
  // With nothing to change the caller gets no statement at all, rather than an "ALTER TABLE t "
  // without clauses, which is a syntax error.
  if (clauses.empty()) return {};
  return {"ALTER TABLE " + tableName + " " + Joined(clauses, ", ")};
}

Result<std::string> SqlWriter::dataTypeConversion(const std::string& dt) const {
  return ConvertDataType(types_, dt);
}

std::string SqlWriter::historyStatement(History which,
                                        const std::string& version) const {
  const std::string table = OwnTable(names_.history_table);
  const std::string column = Name("version");
  // Built for every statement but used only by kCheck, kInsert and kDelete, so the others can be
  // asked for without a version.
  const std::string v = Literal(version);
  switch (which) {
    case History::kCreate:
      // The key keeps a version from being recorded twice (two runs that
      // raced, on a cluster above all) and satisfies clusters that refuse
      // tables without one.
      return "CREATE TABLE " + table + " (" + column +
             " VARCHAR(15) NOT NULL PRIMARY KEY)" +
             std::string(ChecksumTableOptions());
    case History::kLast:
      // The column holds text, so max compares characters: '9' ranks above '10', while versions of
      // equal width such as 20150217103000 rank as numbers do. On an empty table the query still
      // returns one row, holding NULL.
      return "SELECT max(" + column + ") FROM " + table;
    case History::kAll:
      return "SELECT " + column + " FROM " + table;
    case History::kCheck:
      return "SELECT " + column + " FROM " + table + " WHERE " + column + "=" +
             v;
    case History::kInsert:
      return "INSERT INTO " + table + "(" + column + ") VALUES (" + v + ")";
    case History::kDelete:
      return "DELETE FROM " + table + " WHERE " + column + "=" + v;
  }
  // Each enumerator returns above; this line only gives the function a result for a value outside
  // the enum.
  return "";
}

std::string SqlWriter::checksumTable() const {
  // The suffix is added to the raw name, and OwnTable quotes the whole afterwards. Appended to a
  // quoted name it would stand outside the quotes.
  return names_.history_table + "_checksums";
}

std::string SqlWriter::lockTable() const {
  return names_.history_table + "_lock";
}

std::string SqlWriter::lockStatement(Lock which, const std::string& owner,
                                     long long lease,
                                     const std::string& holder) const {
  const std::string table = OwnTable(lockTable());
  const std::string name = Name("name");
  const std::string owner_col = Name("owner");
  const std::string lease_col = Name("lease_expires");
  const std::string now(EpochNow());
  // The expiry is a sum the database computes, such as its clock + 30 for a lease of 30 seconds,
  // so runs on machines with differing clocks measure leases by the same one.
  const std::string until = now + " + " + std::to_string(lease);
  // The table holds one lock, the row named 'run'. As name is the primary key, a second such row
  // cannot exist.
  const std::string row = " WHERE " + name + " = 'run'";
  switch (which) {
    case Lock::kCreate:
      // The last four columns need their defaults: kTake below names only name, owner and
      // lease_expires, and without defaults the NOT NULL columns would make its INSERT fail.
      return "CREATE TABLE IF NOT EXISTS " + table + " (" + name +
             " VARCHAR(64) NOT NULL PRIMARY KEY, " + owner_col +
             " VARCHAR(255) NOT NULL, " + lease_col + " BIGINT NOT NULL, " +
             Name("token") + " BIGINT NOT NULL DEFAULT 0, " + Name("renewals") +
             " BIGINT NOT NULL DEFAULT 0, " + Name("lease_seconds") +
             " BIGINT NOT NULL DEFAULT 0, " + Name("in_flight") +
             " VARCHAR(255) NOT NULL DEFAULT '')" +
             std::string(ChecksumTableOptions());
    case Lock::kTake:
      // The insert itself is the test for a free lock: while a 'run' row exists the primary key
      // makes it fail, so two runs cannot both succeed.
      return "INSERT INTO " + table + " (" + name + ", " + owner_col + ", " +
             lease_col + ") VALUES ('run', " + Literal(owner) + ", " + until +
             ")";
    case Lock::kRead:
      // The difference is the time left, and it turns negative once the lease has run out: expiry
      // 1000 read at 1030 gives -30.
      return "SELECT " + owner_col + ", " + lease_col + " - " + now + " FROM " +
             table + row;
    case Lock::kTakeOver:
      // When two waiters try at once, the first changes the owner, so the second's condition no
      // longer matches and it changes no row. The count of changed rows therefore says who won.
      // The comparison is strict: in the very second of expiry the holder still keeps the lock.
      return "UPDATE " + table + " SET " + owner_col + " = " + Literal(owner) +
             ", " + lease_col + " = " + until + row + " AND " + owner_col +
             " = " + Literal(holder) + " AND " + lease_col + " < " + now;
    case Lock::kRenew:
      // Once another owner has the row this matches nothing and is no SQL error, so a lost lock
      // shows only in the count of changed rows.
      return "UPDATE " + table + " SET " + lease_col + " = " + until + row +
             " AND " + owner_col + " = " + Literal(owner);
    case Lock::kRelease:
      return "DELETE FROM " + table + row + " AND " + owner_col + " = " +
             Literal(owner);
    case Lock::kRemove:
      return "DELETE FROM " + table + row;
  }
  return "";
}

std::vector<std::string> SqlWriter::lockColumnAdds() const {
  // Each column gets a statement of its own, so one that is already there fails alone. The
  // definitions match those of Lock::kCreate, and the defaults give a row that already exists its
  // values.
  const std::string alter =
      "ALTER TABLE " + OwnTable(lockTable()) + " ADD COLUMN ";
  const std::string number = " BIGINT NOT NULL DEFAULT 0";
  return {alter + Name("token") + number, alter + Name("renewals") + number,
          alter + Name("lease_seconds") + number,
          alter + Name("in_flight") + " VARCHAR(255) NOT NULL DEFAULT ''"};
}

std::string SqlWriter::fencedLockStatement(FencedLock which,
                                           const LockRow& mine,
                                           const LockRow& seen) const {
  const std::string table = OwnTable(lockTable());
  const std::string owner = Name("owner");
  const std::string token = Name("token");
  const std::string renewals = Name("renewals");
  const std::string lease = Name("lease_seconds");
  const std::string in_flight = Name("in_flight");
  const std::string expires = Name("lease_expires");
  const std::string now(EpochNow());
  const std::string until = now + " + " + std::to_string(mine.lease);
  const std::string row = " WHERE " + Name("name") + " = 'run'";
  // The token is compared as well as the owner, since the same owner may hold the row twice: a run
  // that held it with token 7 no longer matches once it was taken again with token 9.
  const std::string held = row + " AND " + owner + " = " + Literal(mine.owner) +
                           " AND " + token + " = " + std::to_string(mine.token);
  // This text ends within the SET list and is incomplete without a condition: kFence adds a
  // further column before `held`. Counting renewals up also makes each renewal a real change,
  // where a repeat within the same second would leave lease_expires as it was and MySQL would
  // report no changed row.
  const std::string renewed = "UPDATE " + table + " SET " + renewals + " = " +
                              renewals + " + 1, " + expires + " = " + until;
  switch (which) {
    case FencedLock::kInspect:
      return "SELECT " + owner + ", " + token + ", " + renewals + ", " + lease +
             ", " + in_flight + ", " + expires + " FROM " + table + row;
    case FencedLock::kTake:
      // This works only while there is no row at all. One that was freed, with owner "", still
      // occupies the primary key and has to be won through kTakeOver.
      return "INSERT INTO " + table + " (" + Name("name") + ", " + owner +
             ", " + expires + ", " + token + ", " + renewals + ", " + lease +
             ", " + in_flight + ") VALUES ('run', " + Literal(mine.owner) +
             ", " + until + ", " + std::to_string(mine.token) + ", 0, " +
             std::to_string(mine.lease) + ", '')";
    case FencedLock::kTakeOver:
      // No clock is compared here; the row must still be just as it was seen. If a waiter saw
      // renewals 4 and the holder has since renewed to 5, nothing matches. in_flight is left out
      // of the SET list on purpose, so the new holder can still read which migration was under
      // way.
      return "UPDATE " + table + " SET " + owner + " = " + Literal(mine.owner) +
             ", " + token + " = " + std::to_string(mine.token) + ", " +
             renewals + " = 0, " + lease + " = " + std::to_string(mine.lease) +
             ", " + expires + " = " + until + row + " AND " + owner + " = " +
             Literal(seen.owner) + " AND " + token + " = " +
             std::to_string(seen.token) + " AND " + renewals + " = " +
             std::to_string(seen.renewals) + " AND " + expires + " = " +
             std::to_string(seen.expires);
    case FencedLock::kRenew:
      return FailUnlessChanged(renewed + held);
    case FencedLock::kFence:
      return FailUnlessChanged(renewed + ", " + in_flight + " = " +
                               Literal(mine.in_flight) + held);
    case FencedLock::kFree:
      // The row is kept so that in_flight outlives the holding. With the owner emptied, `held` no
      // longer matches and a later kRenew by this run fails; the raised counter also defeats a
      // takeover based on an earlier look at the row.
      return "UPDATE " + table + " SET " + owner + " = '', " + renewals +
             " = " + renewals + " + 1, " + expires + " = " + now + held;
    case FencedLock::kUnlock:
      // Only the row's name is tested, so this takes the lock from a run that is still working,
      // whose next kRenew or kFence then fails.
      return "UPDATE " + table + " SET " + owner + " = '', " + renewals +
             " = " + renewals + " + 1, " + expires + " = " + now + row;
  }
  return "";
}

std::string SqlWriter::fencedHistoryStatement(History which,
                                              const std::string& version,
                                              const LockRow& mine) const {
  const std::string renewals = Name("renewals");
  const std::string held = " WHERE " + Name("name") + " = 'run' AND " +
                           Name("owner") + " = " + Literal(mine.owner) +
                           " AND " + Name("token") + " = " +
                           std::to_string(mine.token);
  // `update` already ends with `held`, and both are handed on so that each database can choose:
  // fence by changing the lock row, or only by reading it.
  const std::string update =
      "UPDATE " + OwnTable(lockTable()) + " SET " + renewals + " = " +
      renewals + " + 1, " + Name("lease_expires") + " = " +
      std::string(EpochNow()) + " + " + std::to_string(mine.lease) + held;
  return FencedHistory(which, OwnTable(names_.history_table), Name("version"),
                       Literal(version), update, held);
}

// The value with "" appended while the row is held, and an integer
// overflow (an error) computed in its place otherwise.
std::string SqlWriter::FencedHistory(History which, const std::string& table,
                                     const std::string& column,
                                     const std::string& value,
                                     const std::string& /*update*/,
                                     const std::string& held) const {
  // COUNT(*) without grouping gives one row even when nothing matches, so a lost lock yields 0 and
  // takes the ELSE branch. There -9223372036854775807 - 1 is the smallest 64-bit integer, and its
  // absolute value is one more than the largest. While the row is held, '1' || '' is just '1'.
  // This relies on || joining texts, which MySQL by default reads as OR.
  const std::string fenced = value +
                             " || (SELECT CASE WHEN COUNT(*) = 1 THEN '' ELSE "
                             "abs(-9223372036854775807 - 1) END FROM " +
                             OwnTable(lockTable()) + held + ")";
  if (which == History::kDelete) {
    return "DELETE FROM " + table + " WHERE " + column + "=" + fenced;
  }
  // Any value but kDelete ends up here, so callers must pass only kInsert or kDelete.
  return "INSERT INTO " + table + "(" + column + ") VALUES (" + fenced + ")";
}

// Joined is local to this source file; this gives the writers derived from the class the same
// joining.
std::string SqlWriter::Join(const std::vector<std::string>& parts,
                            std::string_view separator) {
  return Joined(parts, separator);
}

std::string SqlWriter::Upsert(const std::string& table,
                              const std::vector<std::string>& columns,
                              const std::vector<std::string>& values,
                              const std::vector<std::string>& updated) const {
  std::vector<std::string> sets;
  // `excluded` is the row the INSERT tried to write, so each updated column takes its new value
  // from there. `updated` must not be empty, or the statement would end after SET.
  for (const std::string& c : updated) sets.push_back(c + " = excluded." + c);
  // The first column is the conflict target, so `columns` must not be empty and its first entry
  // must be the table's key or otherwise unique.
  return "INSERT INTO " + table + " (" + Joined(columns, ", ") + ") VALUES (" +
         Joined(values, ", ") + ") ON CONFLICT (" + columns.front() +
         ") DO UPDATE SET " + Joined(sets, ", ");
}

// The checksum statement `which`, names quoted as in historyStatement and
// `version` and `checksum` as text literals:
//   kCreate  the CREATE TABLE of the companion table
//   kAll     SELECT "version", "checksum" FROM it
//   kApply   the row of `version`, written whether or not a row is there
//            already (an upsert), applied_at set to now
//   kRepair  the same, but an existing row keeps its applied_at
//   kDelete  DELETE of the row of `version`
// For PostgreSQL and the default table (kApply):
//   INSERT INTO "schema_migrations_checksums" ("version", "checksum",
//   "applied_at") VALUES ('1', 'ab...', CURRENT_TIMESTAMP) ON CONFLICT
//   ("version") DO UPDATE SET "checksum" = excluded."checksum",
//   "applied_at" = excluded."applied_at"
// MySQL's upsert is INSERT ... ON DUPLICATE KEY UPDATE; SQLite's kApply,
// which replaces every column, INSERT OR REPLACE (compiled with less
// work than ON CONFLICT DO UPDATE, and it runs once per migration).
std::string SqlWriter::checksumStatement(Checksums which,
                                         const std::string& version,
                                         const std::string& checksum) const {
  const std::string table = OwnTable(checksumTable());
  const std::string v_col = Name("version");
  const std::string c_col = Name("checksum");
  const std::string at_col = Name("applied_at");
  switch (which) {
    case Checksums::kCreate:
      return "CREATE TABLE " + table + " (" + v_col +
             " VARCHAR(15) PRIMARY KEY, " + c_col + " CHAR(64) NOT NULL, " +
             at_col + " " + std::string(AppliedAtType()) +
             " NOT NULL DEFAULT CURRENT_TIMESTAMP)" +
             std::string(ChecksumTableOptions());
    case Checksums::kAll:
      return "SELECT " + v_col + ", " + c_col + " FROM " + table;
    case Checksums::kApply:
    case Checksums::kRepair: {
      std::vector<std::string> updated = {c_col};
      if (which == Checksums::kApply) updated.push_back(at_col);
      // The version column has to come first, because Upsert takes the first one as the key.
      // CURRENT_TIMESTAMP goes in bare, since as a Literal it would be plain text. It is in the
      // inserted values for kRepair too, so a version without a row gets the present time.
      return Upsert(table, {v_col, c_col, at_col},
                    {Literal(version), Literal(checksum), "CURRENT_TIMESTAMP"},
                    updated);
    }
    case Checksums::kDelete:
      return "DELETE FROM " + table + " WHERE " + v_col + " = " +
             Literal(version);
  }
  return "";
}

std::unique_ptr<SqlWriter> NewSqlWriter(DbType db_type,
                                        const Catalogue& catalogue,
                                        SqlNames names) {
  switch (db_type) {
    case DbType::kPostgres:
      return NewPostgresWriter(catalogue, std::move(names));
    case DbType::kSQLite:
      return NewSqliteWriter(catalogue, std::move(names));
    // MySQL leaves the switch for the shared return below, so a value outside the enum also gets a
    // writer instead of a null pointer.
    case DbType::kMySQL:
      break;
  }
  return NewMySqlWriter(catalogue, std::move(names));
}

}  // namespace quillfen
