// The migration document: a version and two sections, each a list of schema
// operations and optional stored SQL. Plain values; empty text means absent.
#ifndef QUILLFEN_DOCUMENT_MIGRATION_H_
#define QUILLFEN_DOCUMENT_MIGRATION_H_

#include <string>
#include <vector>

namespace quillfen {

// The column a foreign key column refers to. OnDelete and OnUpdate hold
// one of cascade, restrict, setnull and noaction, or are empty (the
// database's default, NO ACTION). Schema is empty where the table's own
// schema (or the search path) is meant.
struct References {
  std::string Table{};     // "table"
  std::string Column{};    // "column"
  std::string OnDelete{};  // "onDelete"
  std::string OnUpdate{};  // "onUpdate"
  std::string Schema{};    // "schema"
  bool operator==(const References&) const = default;
};

// The constraint members hold "true" when set and are empty otherwise;
// Default holds the default value as typed (translated by the SQL writers:
// numbers and a few keywords as they stand, anything else as a literal).
// Identity makes an integer column the primary key whose values the
// database numbers; Refs, when its table is set, makes the column a
// foreign key named fk_<table>_<column>.
struct Column {
  std::string FieldName;     // "fieldname"
  std::string DataType;      // "datatype", may carry a size: varchar(255),
                             // or a precision and a scale: decimal(12,2)
  std::string NotNull{};     // "notNull"
  std::string Unique{};      // "unique"
  std::string PrimaryKey{};  // "primaryKey"
  std::string Default{};     // "default"
  std::string Identity{};    // "identity"
  References Refs{};         // "references", written only when set
  bool operator==(const Column&) const = default;
};

struct AddColumn {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const AddColumn&) const = default;
};

struct AddIndex {
  std::string TableName;
  std::string IndexType;
  std::vector<Column> Columns;
  // Used as written, in place of the name derived from the columns.
  std::string IndexName{};
  std::string Schema{};
  bool operator==(const AddIndex&) const = default;
};

struct CreateTable {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const CreateTable&) const = default;
};

struct DropColumn {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const DropColumn&) const = default;
};

struct DropIndex {
  std::string TableName;
  std::string IndexType;
  std::vector<Column> Columns;
  // Used as written, in place of the name derived from the columns.
  std::string IndexName{};
  std::string Schema{};
  bool operator==(const DropIndex&) const = default;
};

struct DropTable {
  std::string TableName;
  std::string Schema{};
  bool operator==(const DropTable&) const = default;
};

// Schema holds both tables: a rename never moves a table to another.
struct RenameTable {
  std::string OldTableName;
  std::string NewTableName;
  std::string Schema{};
  bool operator==(const RenameTable&) const = default;
};

struct RenameColumn {
  std::string TableName;
  std::string OldColumnName;
  std::string NewColumnName;
  std::string Schema{};
  bool operator==(const RenameColumn&) const = default;
};

// Each column changed to the type, nullability and default its entry
// gives; its other constraints stay as they are.
struct ChangeColumn {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const ChangeColumn&) const = default;
};

// One foreign key per column, as its Refs give it.
struct AddForeignKey {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const AddForeignKey&) const = default;
};

// Drops the foreign key of each column; Refs say what the down section
// adds back.
struct DropForeignKey {
  std::string TableName;
  std::vector<Column> Columns;
  std::string Schema{};
  bool operator==(const DropForeignKey&) const = default;
};

// A check constraint: Expression is SQL, one expression (the writers
// refuse anything that could end it early).
struct AddCheck {
  std::string TableName;
  std::string CheckName;
  std::string Expression;
  std::string Schema{};
  bool operator==(const AddCheck&) const = default;
};

struct DropCheck {
  std::string TableName;
  std::string CheckName;
  std::string Expression;  // what the reversal adds back
  std::string Schema{};
  bool operator==(const DropCheck&) const = default;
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
  std::vector<quillfen::AddCheck> AddCheck;
  std::vector<quillfen::AddForeignKey> AddForeignKey;
  std::vector<quillfen::ChangeColumn> ChangeColumn;
  std::vector<quillfen::DropCheck> DropCheck;
  std::vector<quillfen::DropForeignKey> DropForeignKey;
  std::vector<quillfen::RenameColumn> RenameColumn;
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
  // "false" when the migration is to run without a transaction, as a run
  // with -noTransaction runs every migration; empty otherwise. Only SQL
  // documents write it yet (-- quillfen:transaction false).
  std::string Transaction{};
  bool operator==(const Migration&) const = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_MIGRATION_H_
