// A section's operation records into the statements to run.
#include "common/ascii.h"
#include "common/text_case.h"
#include "document/migration_check.h"
#include "sql/check_expression.h"
#include "sql/index_name.h"
#include "sql/sql_writer.h"

namespace quillfen {
namespace {

// True when some record of `mig` yields a statement: add-column and
// drop-column records without columns yield nothing.
bool YieldsStatement(const UpDown& mig) {
  for (const AddColumn& r : mig.AddColumn) {
    if (!r.Columns.empty()) return true;
  }
  for (const DropColumn& r : mig.DropColumn) {
    if (!r.Columns.empty()) return true;
  }
  return !mig.AddIndex.empty() || !mig.CreateTable.empty() ||
         !mig.DropIndex.empty() || !mig.DropTable.empty() ||
         !mig.RenameTable.empty() || !mig.AddCheck.empty() ||
         !mig.AddForeignKey.empty() || !mig.ChangeColumn.empty() ||
         !mig.DropCheck.empty() || !mig.DropForeignKey.empty() ||
         !mig.RenameColumn.empty();
}

// The clauses after a column's type, primary key apart.
std::string Constraints(const SqlWriter& w, const Column& c) {
  // Each clause brings its own leading blank, so the result joins straight onto the type. The
  // flags are texts and any non-empty value sets them, even "false".
  std::string out;
  if (!c.NotNull.empty()) out += " NOT NULL";
  if (!c.Default.empty()) out += " DEFAULT " + w.DefaultValue(c.Default);
  if (!c.Unique.empty()) out += " UNIQUE";
  return out;
}

// An identity column is its table's primary key.
bool IsKey(const Column& c) {
  return !c.PrimaryKey.empty() || !c.Identity.empty();
}

size_t PrimaryKeyColumns(const std::vector<Column>& columns) {
  size_t n = 0;
  for (const Column& c : columns) n += IsKey(c) ? 1 : 0;
  return n;
}

// An index type goes into the statement as it stands, so it must be a word.
Status CheckIndexType(const std::string& type) {
  if (IsIndexType(type)) return Status::Ok();
  return Status(ErrorKind::kFile, "the index type \"" + type +
                                      "\" is not one word of ASCII letters");
}

// A primary key is a constraint: added and dropped as one, not as an index.
bool IsPrimary(const std::string& index_type) {
  return AsciiUpperCase(index_type) == "PRIMARY";
}

// PostgreSQL builds no constraint concurrently: a primary key is added
// under a lock that blocks the table's writes.
Status CheckOnlinePrimary(const SqlWriter& w, const std::string& index_type,
                          bool online) {
  if (!online || !IsPrimary(index_type) || w.dbType() != DbType::kPostgres) {
    return Status::Ok();
  }
  return Status(ErrorKind::kFile,
                "a primary key cannot be added or dropped online on "
                "PostgreSQL (\"online\" is for indexes)");
}

std::string ActionWords(const std::string& action) {
  if (action == "cascade") return "CASCADE";
  if (action == "restrict") return "RESTRICT";
  if (action == "setnull") return "SET NULL";
  return "NO ACTION";
}

Status MissingReference(const std::string& column) {
  return Status(ErrorKind::kFile, "the foreign key of column \"" + column +
                                      "\" names no table or no column it "
                                      "references");
}

// A column's type and every clause of its definition but the primary key
// and the foreign key: what follows its name.
Result<std::string> DefinitionOf(const SqlWriter& w, const Column& c) {
  QF_ASSIGN_OR_RETURN(std::string type, w.dataTypeConversion(c.DataType));
  if (c.Identity.empty()) return type + Constraints(w, c);
  return w.IdentityType(type) + w.IdentityClause() + Constraints(w, c);
}

// The REFERENCES clause of a foreign key column.
Result<std::string> ReferencesOf(const SqlWriter& w, const Column& c) {
  const References& r = c.Refs;
  if (r.Table.empty() || r.Column.empty()) return MissingReference(c.FieldName);
  std::string out =
      "REFERENCES " +
      (w.dbType() == DbType::kSQLite ? w.Name(r.Table)
                                     : w.TableName(r.Schema, r.Table)) +
      " (" + w.Name(r.Column) + ")";
  if (!r.OnDelete.empty()) out += " ON DELETE " + ActionWords(r.OnDelete);
  if (!r.OnUpdate.empty()) out += " ON UPDATE " + ActionWords(r.OnUpdate);
  return out;
}

}  // namespace

// The statement(s) generated from the section's operation records (stored
// SQL excluded); empty when the section holds none. One statement, except
// an add-column or drop-column record with several columns on SQLite (one
// per column). Every table and column name is quoted (Name).
//
// A column definition is the name, the canonical type and then, for what
// the column sets, " NOT NULL", " DEFAULT " DefaultValue(Default),
// " UNIQUE" and " PRIMARY KEY". When two or more columns of a record are
// primary key columns they make one key: a last definition
// "PRIMARY KEY (a,b)" of the created table, or the clause
// "ADD PRIMARY KEY (a,b)" after the added columns (on SQLite, which adds
// one column per statement, each such column says " PRIMARY KEY" and
// SQLite refuses it). Fails with
// "UnSupported DataType" (kUnsupportedType) for an unknown type, (kFile)
// when more than one record would yield a
// statement (CheckSingleOperation), or an index type is not one word of
// ASCII letters.
Result<std::vector<std::string>> SqlWriter::ReturnQuery(
    const UpDown& mig) const {
  return Translate(mig, "");
}

Result<std::vector<std::string>> SqlWriter::Translate(
    const UpDown& mig, std::string_view section,
    const TableSchema* current) const {
  QF_RETURN_IF_ERROR(CheckSingleOperation(mig, section));
  QF_RETURN_IF_ERROR(CheckNames(mig, section));
  if (!YieldsStatement(mig)) return std::vector<std::string>{};
  if (std::optional<RecordTable> rebuilt = TableToRebuild(mig)) {
    return RebuildStatements(*rebuilt, current, mig);
  }

  auto column_texts = [this](const std::vector<Column>& columns) {
    std::vector<std::string> texts;
    for (const Column& c : columns) texts.push_back(Name(c.FieldName) + " ");
    return texts;
  };
  auto key_names = [this](const std::vector<Column>& columns) {
    std::vector<std::string> names;
    for (const Column& c : columns) names.push_back(Name(c.FieldName));
    return names;
  };
  for (const AddColumn& r : mig.AddColumn) {
    if (r.Columns.empty()) continue;
    std::vector<ColumnDef> defs;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string def, DefinitionOf(*this, c));
      ColumnDef d{Name(c.FieldName) + " ", def, IsKey(c), Name(c.FieldName)};
      if (!c.Refs.Table.empty() || !c.Refs.Column.empty()) {
        QF_ASSIGN_OR_RETURN(std::string refs, ReferencesOf(*this, c));
        d.foreignKey = Name(ForeignKeyName(r.TableName, c.FieldName));
        d.references = refs;
      }
      defs.push_back(std::move(d));
    }
    return addColumns(TableName(r.Schema, r.TableName), defs);
  }
  if (!mig.AddIndex.empty()) {
    const AddIndex& r = mig.AddIndex.front();
    QF_RETURN_IF_ERROR(CheckIndexType(r.IndexType));
    const std::string table = TableName(r.Schema, r.TableName);
    const std::string name =
        sql::IndexNameInStatement(IndexNameOf(r), names().quote);
    const bool online = r.Online == "true";
    QF_RETURN_IF_ERROR(CheckOnlinePrimary(*this, r.IndexType, online));
    if (IsPrimary(r.IndexType)) {
      const std::string key = PrimaryKeyClause(key_names(r.Columns));
      const std::string options(online ? OnlineIndexOptions(true) : "");
      if (dbType() == DbType::kMySQL) {
        return std::vector<std::string>{"ALTER TABLE " + table + " ADD " + key +
                                        options};
      }
      return std::vector<std::string>{"ALTER TABLE " + table +
                                      " ADD CONSTRAINT " + name + " " + key};
    }
    return std::vector<std::string>{
        "CREATE " + UpperCase(r.IndexType) + " INDEX" +
        std::string(online ? OnlineIndexWords(true) : "") + " " +
        IndexInSchema(r.Schema, name) + " ON " +
        IndexTable(r.Schema, r.TableName) + "( " +
        Join(column_texts(r.Columns), ",") + " )" +
        std::string(online ? OnlineIndexOptions(false) : "")};
  }
  if (!mig.CreateTable.empty()) {
    const CreateTable& r = mig.CreateTable.front();
    const bool composite_key = PrimaryKeyColumns(r.Columns) > 1;
    std::vector<std::string> defs;
    std::vector<std::string> key;
    std::vector<std::string> foreign;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string type, DefinitionOf(*this, c));
      std::string def = Name(c.FieldName) + " " + type;
      if (IsKey(c)) {
        key.push_back(Name(c.FieldName));
        if (!composite_key) def += " PRIMARY KEY";
      }
      defs.push_back(std::move(def));
      if (c.Refs.Table.empty() && c.Refs.Column.empty()) continue;
      QF_ASSIGN_OR_RETURN(std::string refs, ReferencesOf(*this, c));
      const std::string fk = Name(ForeignKeyName(r.TableName, c.FieldName));
      if (IndexesForeignKeys()) {
        foreign.push_back("INDEX " + fk + " (" + Name(c.FieldName) + ")");
      }
      foreign.push_back("CONSTRAINT " + fk + " FOREIGN KEY (" +
                        Name(c.FieldName) + ") " + refs);
    }
    if (composite_key) defs.push_back(PrimaryKeyClause(key));
    defs.insert(defs.end(), foreign.begin(), foreign.end());
    return std::vector<std::string>{
        createTable(TableName(r.Schema, r.TableName), defs)};
  }
  for (const DropColumn& r : mig.DropColumn) {
    if (r.Columns.empty()) continue;
    std::vector<std::string> keys;
    for (const Column& c : r.Columns) {
      if (!c.Refs.Table.empty() && IndexesForeignKeys()) {
        keys.push_back(Name(ForeignKeyName(r.TableName, c.FieldName)));
      }
    }
    if (!keys.empty()) {
      return JoinedColumnClauses(TableName(r.Schema, r.TableName), {},
                                 column_texts(r.Columns), keys);
    }
    return dropColumns(TableName(r.Schema, r.TableName),
                       column_texts(r.Columns));
  }
  if (!mig.DropIndex.empty()) {
    const DropIndex& r = mig.DropIndex.front();
    QF_RETURN_IF_ERROR(CheckIndexType(r.IndexType));
    const std::string table = TableName(r.Schema, r.TableName);
    const std::string name =
        sql::IndexNameInStatement(IndexNameOf(r), names().quote);
    const bool online = r.Online == "true";
    QF_RETURN_IF_ERROR(CheckOnlinePrimary(*this, r.IndexType, online));
    const std::string options(online ? OnlineIndexOptions(true) : "");
    if (IsPrimary(r.IndexType)) {
      return std::vector<std::string>{"ALTER TABLE " + table +
                                      (dbType() == DbType::kMySQL
                                           ? " DROP PRIMARY KEY" + options
                                           : " DROP CONSTRAINT " + name)};
    }
    std::string drop = DropIndexNamed(table, r.Schema, name);
    if (online && dbType() == DbType::kPostgres) {
      drop.insert(std::string_view("DROP INDEX").size(),
                  OnlineIndexWords(false));
    }
    return std::vector<std::string>{drop + options};
  }
  if (!mig.DropTable.empty()) {
    const DropTable& r = mig.DropTable.front();
    return std::vector<std::string>{
        dropTable(TableName(r.Schema, r.TableName))};
  }
  if (!mig.RenameTable.empty()) {
    const RenameTable& r = mig.RenameTable.front();
    return std::vector<std::string>{renameTable(
        TableName(r.Schema, r.OldTableName),
        dbType() == DbType::kMySQL ? TableName(r.Schema, r.NewTableName)
                                   : Name(r.NewTableName))};
  }
  if (!mig.AddCheck.empty()) {
    const AddCheck& r = mig.AddCheck.front();
    QF_RETURN_IF_ERROR(sql::CheckExpression(r.Expression));
    return std::vector<std::string>{
        "ALTER TABLE " + TableName(r.Schema, r.TableName) + " ADD CONSTRAINT " +
        Name(r.CheckName) + " CHECK (" + r.Expression + ")"};
  }
  if (!mig.AddForeignKey.empty()) {
    const AddForeignKey& r = mig.AddForeignKey.front();
    std::vector<std::string> clauses;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string refs, ReferencesOf(*this, c));
      const std::string fk = Name(ForeignKeyName(r.TableName, c.FieldName));
      if (IndexesForeignKeys()) {
        clauses.push_back("ADD INDEX " + fk + " (" + Name(c.FieldName) + ")");
      }
      clauses.push_back("ADD CONSTRAINT " + fk + " FOREIGN KEY (" +
                        Name(c.FieldName) + ") " + refs);
    }
    if (clauses.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{"ALTER TABLE " +
                                    TableName(r.Schema, r.TableName) + " " +
                                    Join(clauses, ", ")};
  }
  if (!mig.ChangeColumn.empty()) {
    const ChangeColumn& r = mig.ChangeColumn.front();
    std::vector<std::string> clauses;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string type, dataTypeConversion(c.DataType));
      for (std::string& clause :
           ChangeColumnClauses(Name(c.FieldName), type, c)) {
        clauses.push_back(std::move(clause));
      }
    }
    if (clauses.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{"ALTER TABLE " +
                                    TableName(r.Schema, r.TableName) + " " +
                                    Join(clauses, ", ")};
  }
  if (!mig.DropCheck.empty()) {
    const DropCheck& r = mig.DropCheck.front();
    return std::vector<std::string>{"ALTER TABLE " +
                                    TableName(r.Schema, r.TableName) +
                                    " DROP CONSTRAINT " + Name(r.CheckName)};
  }
  if (!mig.DropForeignKey.empty()) {
    const DropForeignKey& r = mig.DropForeignKey.front();
    const std::string table = TableName(r.Schema, r.TableName);
    std::vector<std::string> statements;
    std::vector<std::string> clauses;
    for (const Column& c : r.Columns) {
      clauses.push_back(
          DropForeignKeyClause(Name(ForeignKeyName(r.TableName, c.FieldName))));
    }
    if (clauses.empty()) return statements;
    statements.push_back("ALTER TABLE " + table + " " + Join(clauses, ", "));
    // The index that came with each key goes with it, once the key that
    // needs it is gone.
    if (IndexesForeignKeys()) {
      std::vector<std::string> indexes;
      for (const Column& c : r.Columns) {
        indexes.push_back("DROP INDEX " +
                          Name(ForeignKeyName(r.TableName, c.FieldName)));
      }
      statements.push_back("ALTER TABLE " + table + " " + Join(indexes, ", "));
    }
    return statements;
  }
  const RenameColumn& r = mig.RenameColumn.front();
  return std::vector<std::string>{renameColumn(TableName(r.Schema, r.TableName),
                                               Name(r.OldColumnName),
                                               Name(r.NewColumnName))};
}

}  // namespace quillfen
