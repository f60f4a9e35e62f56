// The migration document: a version and two sections, each a list of schema
// operations and optional stored SQL. Plain values; empty text means absent.
#ifndef QUILLFEN_DOCUMENT_MIGRATION_H_
#define QUILLFEN_DOCUMENT_MIGRATION_H_

#include <string>
#include <vector>

namespace quillfen {

// The constraint members hold "true" when set and are empty otherwise;
// Default holds the default value as typed (translated by the SQL writers:
// numbers and a few keywords as they stand, anything else as a literal).
struct Column {
  std::string FieldName;     // "fieldname"
  std::string DataType;      // "datatype", may carry a size: varchar(255),
                             // or a precision and a scale: decimal(12,2)
  std::string NotNull{};     // "notNull"
  std::string Unique{};      // "unique"
  std::string PrimaryKey{};  // "primaryKey"
  std::string Default{};     // "default"
  bool operator==(const Column&) const = default;
};

struct AddColumn {
  std::string TableName;
  std::vector<Column> Columns;
  bool operator==(const AddColumn&) const = default;
};

struct AddIndex {
  std::string TableName;
  std::string IndexType;
  std::vector<Column> Columns;
  bool operator==(const AddIndex&) const = default;
};

struct CreateTable {
  std::string TableName;
  std::vector<Column> Columns;
  bool operator==(const CreateTable&) const = default;
};

struct DropColumn {
  std::string TableName;
  std::vector<Column> Columns;
  bool operator==(const DropColumn&) const = default;
};

struct DropIndex {
  std::string TableName;
  std::string IndexType;
  std::vector<Column> Columns;
  bool operator==(const DropIndex&) const = default;
};

struct DropTable {
  std::string TableName;
  bool operator==(const DropTable&) const = default;
};

struct RenameTable {
  std::string OldTableName;
  std::string NewTableName;
  bool operator==(const RenameTable&) const = default;
};

// One direction of a migration. Field order is the file order.
struct UpDown {
  std::vector<quillfen::AddColumn> AddColumn;
  std::vector<quillfen::AddIndex> AddIndex;
  std::vector<quillfen::CreateTable> CreateTable;
  std::vector<quillfen::DropColumn> DropColumn;
  std::vector<quillfen::DropIndex> DropIndex;
  std::vector<quillfen::DropTable> DropTable;
  std::vector<quillfen::RenameTable> RenameTable;
  std::string Sql;
  bool operator==(const UpDown&) const = default;
};

// One lint rule the document's author passes over, and why.
struct LintIgnore {
  std::string Rule;    // "rule"
  std::string Reason;  // "reason"
  bool operator==(const LintIgnore&) const = default;
};

// The document's "lint" member: written only when it holds something.
struct LintSection {
  std::vector<LintIgnore> Ignore;  // "ignore"
  bool operator==(const LintSection&) const = default;
};

struct Migration {
  std::string ID;  // 14-digit local-time version
  UpDown Up;
  UpDown Down;
  LintSection Lint{};
  bool operator==(const Migration&) const = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_MIGRATION_H_
