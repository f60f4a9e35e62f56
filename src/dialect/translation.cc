// A section's operation records into the statements to run.
#include "dialect/dialect.h"

namespace quillfen {
namespace {

// The kinds of the records of `mig` that yield a statement, in field order.
// Add-column and drop-column records without columns yield nothing.
std::vector<std::string> YieldingRecords(const UpDown& mig) {
  // One entry per record, not per kind: two CreateTable records put "CreateTable" in the list
  // twice, which is how Translate notices that there are two. Stored SQL is not counted.
  std::vector<std::string> kinds;
  for (const AddColumn& r : mig.AddColumn) {
    if (!r.Columns.empty()) kinds.push_back("AddColumn");
  }
  kinds.insert(kinds.end(), mig.AddIndex.size(), "AddIndex");
  kinds.insert(kinds.end(), mig.CreateTable.size(), "CreateTable");
  for (const DropColumn& r : mig.DropColumn) {
    if (!r.Columns.empty()) kinds.push_back("DropColumn");
  }
  kinds.insert(kinds.end(), mig.DropIndex.size(), "DropIndex");
  kinds.insert(kinds.end(), mig.DropTable.size(), "DropTable");
  kinds.insert(kinds.end(), mig.RenameTable.size(), "RenameTable");
  return kinds;
}

// For section "up" with an AddColumn and a DropTable record the message begins "the up section
// holds more than one schema operation (AddColumn, DropTable)".
Status TooManyRecords(std::string_view section,
                      const std::vector<std::string>& kinds) {
  std::string names;
  for (const std::string& k : kinds) names += (names.empty() ? "" : ", ") + k;
  std::string which = section.empty()
                          ? "the section"
                          : "the " + std::string(section) + " section";
  return Status::Runtime(which + " holds more than one schema operation (" +
                         names + "); a section may hold only one");
}

}  // namespace

Result<std::vector<std::string>> SqlDialect::ReturnQuery(
    const UpDown& mig) const {
  // The empty section name changes nothing but the wording of an error, which then says "the
  // section".
  return Translate(mig, "");
}

Result<std::vector<std::string>> SqlDialect::Translate(
    const UpDown& mig, std::string_view section) const {
  std::vector<std::string> kinds = YieldingRecords(mig);
  // A section without operations is valid and gives an empty list, not an error.
  if (kinds.empty()) return std::vector<std::string>{};
  // Past this check exactly one record yields a statement. That is why each branch below may
  // return at once and take front() without looking for further records.
  if (kinds.size() > 1) return TooManyRecords(section, kinds);

  // Data types are dropped here, and each name keeps a blank after it. Index creation and removal
  // both use these texts, so both hand the same input to the builders that derive the index name.
  auto column_texts = [this](const std::vector<Column>& columns) {
    std::vector<std::string> texts;
    for (const Column& c : columns) texts.push_back(Name(c.FieldName) + " ");
    return texts;
  };
  for (const AddColumn& r : mig.AddColumn) {
    // Must skip the same records that YieldingRecords leaves out: an empty record may stand before
    // the one that was counted.
    if (r.Columns.empty()) continue;
    std::vector<ColumnDef> defs;
    for (const Column& c : r.Columns) {
      Result<std::string> type = dataTypeConversion(c.DataType);
      // One type that cannot be converted fails the whole section, so a partial list of columns is
      // never returned.
      if (!type.ok()) return type.status();
      defs.push_back({Name(c.FieldName) + " ", *type});
    }
    // The dialect decides how many statements come back: the SQLite one makes a statement for each
    // column.
    return addColumns(Name(r.TableName), defs);
  }
  if (!mig.AddIndex.empty()) {
    const AddIndex& r = mig.AddIndex.front();
    return std::vector<std::string>{
        addIndex(Name(r.TableName), r.IndexType, column_texts(r.Columns))};
  }
  if (!mig.CreateTable.empty()) {
    const CreateTable& r = mig.CreateTable.front();
    std::vector<std::string> defs;
    for (const Column& c : r.Columns) {
      Result<std::string> type = dataTypeConversion(c.DataType);
      if (!type.ok()) return type.status();
      defs.push_back(Name(c.FieldName) + " " + *type);
    }
    return std::vector<std::string>{createTable(Name(r.TableName), defs)};
  }
  for (const DropColumn& r : mig.DropColumn) {
    if (r.Columns.empty()) continue;
    return dropColumns(Name(r.TableName), column_texts(r.Columns));
  }
  if (!mig.DropIndex.empty()) {
    const DropIndex& r = mig.DropIndex.front();
    return std::vector<std::string>{
        dropIndex(Name(r.TableName), r.IndexType, column_texts(r.Columns))};
  }
  if (!mig.DropTable.empty()) {
    return std::vector<std::string>{
        dropTable(Name(mig.DropTable.front().TableName))};
  }
  // The other kinds are ruled out by now and the count was one, so this list has an entry and
  // front() is valid.
  const RenameTable& r = mig.RenameTable.front();
  return std::vector<std::string>{
      renameTable(Name(r.OldTableName), Name(r.NewTableName))};
}

}  // namespace quillfen
