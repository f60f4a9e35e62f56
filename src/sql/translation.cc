// A section's operation records into the statements to run.
#include "document/migration_check.h"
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
         !mig.RenameTable.empty();
}

// The clauses after a column's type, primary key apart.
std::string Constraints(const SqlWriter& w, const Column& c) {
  std::string out;
  if (!c.NotNull.empty()) out += " NOT NULL";
  if (!c.Default.empty()) out += " DEFAULT " + w.DefaultValue(c.Default);
  if (!c.Unique.empty()) out += " UNIQUE";
  return out;
}

size_t PrimaryKeyColumns(const std::vector<Column>& columns) {
  size_t n = 0;
  for (const Column& c : columns) n += c.PrimaryKey.empty() ? 0 : 1;
  return n;
}

// An index type goes into the statement as it stands, so it must be a word.
Status CheckIndexType(const std::string& type) {
  if (IsIndexType(type)) return Status::Ok();
  return Status(ErrorKind::kFile, "the index type \"" + type +
                                      "\" is not one word of ASCII letters");
}

}  // namespace

Result<std::vector<std::string>> SqlWriter::ReturnQuery(
    const UpDown& mig) const {
  return Translate(mig, "");
}

Result<std::vector<std::string>> SqlWriter::Translate(
    const UpDown& mig, std::string_view section) const {
  QF_RETURN_IF_ERROR(CheckSingleOperation(mig, section));
  QF_RETURN_IF_ERROR(CheckNames(mig, section));
  if (!YieldsStatement(mig)) return std::vector<std::string>{};

  auto column_texts = [this](const std::vector<Column>& columns) {
    std::vector<std::string> texts;
    for (const Column& c : columns) texts.push_back(Name(c.FieldName) + " ");
    return texts;
  };
  for (const AddColumn& r : mig.AddColumn) {
    if (r.Columns.empty()) continue;
    std::vector<ColumnDef> defs;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string type, dataTypeConversion(c.DataType));
      defs.push_back({Name(c.FieldName) + " ", type + Constraints(*this, c),
                      !c.PrimaryKey.empty(), Name(c.FieldName)});
    }
    return addColumns(Name(r.TableName), defs);
  }
  if (!mig.AddIndex.empty()) {
    const AddIndex& r = mig.AddIndex.front();
    QF_RETURN_IF_ERROR(CheckIndexType(r.IndexType));
    return std::vector<std::string>{
        addIndex(Name(r.TableName), r.IndexType, column_texts(r.Columns))};
  }
  if (!mig.CreateTable.empty()) {
    const CreateTable& r = mig.CreateTable.front();
    const bool composite_key = PrimaryKeyColumns(r.Columns) > 1;
    std::vector<std::string> defs;
    std::vector<std::string> key;
    for (const Column& c : r.Columns) {
      QF_ASSIGN_OR_RETURN(std::string type, dataTypeConversion(c.DataType));
      std::string def = Name(c.FieldName) + " " + type + Constraints(*this, c);
      if (!c.PrimaryKey.empty()) {
        key.push_back(Name(c.FieldName));
        if (!composite_key) def += " PRIMARY KEY";
      }
      defs.push_back(std::move(def));
    }
    if (composite_key) defs.push_back(PrimaryKeyClause(key));
    return std::vector<std::string>{createTable(Name(r.TableName), defs)};
  }
  for (const DropColumn& r : mig.DropColumn) {
    if (r.Columns.empty()) continue;
    return dropColumns(Name(r.TableName), column_texts(r.Columns));
  }
  if (!mig.DropIndex.empty()) {
    const DropIndex& r = mig.DropIndex.front();
    QF_RETURN_IF_ERROR(CheckIndexType(r.IndexType));
    return std::vector<std::string>{
        dropIndex(Name(r.TableName), r.IndexType, column_texts(r.Columns))};
  }
  if (!mig.DropTable.empty()) {
    return std::vector<std::string>{
        dropTable(Name(mig.DropTable.front().TableName))};
  }
  const RenameTable& r = mig.RenameTable.front();
  return std::vector<std::string>{
      renameTable(Name(r.OldTableName), Name(r.NewTableName))};
}

}  // namespace quillfen
