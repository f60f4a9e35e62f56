#include "generator/generator.h"

#include <memory>
#include <utility>

#include "generator/build_context.h"
#include "generator/column_operations.h"
#include "generator/raw_sql.h"
#include "generator/table_operations.h"
#include "platform/files.h"

namespace quillfen {
namespace {

// The operands of one call line: position 2 on, named as the builders use them.
struct Operands {
  std::string table;                // position 2 (current name for a rename)
  std::string newTable;             // position 3 of rename_table
  std::vector<std::string> fields;  // position 3 on, for the other operations
  std::vector<std::string> files;   // positions 2 and 3 of sql, when given
};

using Builder = Status (*)(const BuildContext&, Operands&, std::istream&,
                           Migration&);

enum class Needs { kSqlFiles, kTable, kTableAndColumns, kTwoTables };

struct SubAction {
  const char* word;
  const char* alias;
  Needs needs;
  Builder build;
  // What help and the manual say of it (SubActionDoc).
  const char* operands;
  const char* summary;
  const char* example;
};

Status CreateTableMigration(const BuildContext& ctx, Operands& op,
                            std::istream&, Migration& mm) {
  QF_RETURN_IF_ERROR(fnCreateTable(ctx, mm.Up, op.table, op.fields));
  return fnDropTable(ctx, mm.Down, op.table);
}

Status DropTableMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  QF_RETURN_IF_ERROR(fnDropTable(ctx, mm.Up, op.table));
  return fnCreateTable(ctx, mm.Down, op.table, op.fields);
}

Status AddColumnMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  QF_RETURN_IF_ERROR(fnAddColumn(ctx, mm.Up, op.table, op.fields));
  return fnDropColumn(ctx, mm.Down, op.table, op.fields);
}

Status DropColumnMigration(const BuildContext& ctx, Operands& op, std::istream&,
                           Migration& mm) {
  QF_RETURN_IF_ERROR(fnDropColumn(ctx, mm.Up, op.table, op.fields));
  return fnAddColumn(ctx, mm.Down, op.table, op.fields);
}

Status AddIndexMigration(const BuildContext& ctx, Operands& op, std::istream&,
                         Migration& mm) {
  return fnAddIndex(ctx, mm.Up, mm.Down, op.table, op.fields);
}

Status DropIndexMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  return fnAddIndex(ctx, mm.Down, mm.Up, op.table, op.fields);
}

// Renames stay structured whatever the direct-SQL setting says.
Status RenameTableMigration(const BuildContext&, Operands& op, std::istream&,
                            Migration& mm) {
  mm.Up.RenameTable.push_back({op.table, op.newTable});
  mm.Down.RenameTable.push_back({op.newTable, op.table});
  return Status::Ok();
}

// Typed in without operands, read from the files named otherwise.
Status SqlMigration(const BuildContext& ctx, Operands& op, std::istream& in,
                    Migration& mm) {
  if (op.files.empty()) return fnSql(ctx.console, in, mm);
  return fnSqlFromFiles(in, op.files[0], op.files.size() > 1 ? op.files[1] : "",
                        mm);
}

constexpr SubAction kSubActions[] = {
    {"create_table", "ct", Needs::kTable, CreateTableMigration,
     "TABLE COLUMN...", "create the table / drop it",
     "quillfen add create_table users id:int:pk "
     "'email:varchar(255):notnull:unique' 'balance:decimal(12,2):default=0'"},
    {"drop_table", "dt", Needs::kTableAndColumns, DropTableMigration,
     "TABLE COLUMN...", "drop the table / create it with the given columns",
     "quillfen add drop_table sessions id:int 'token:varchar(64)'"},
    {"add_column", "ac", Needs::kTable, AddColumnMigration, "TABLE COLUMN...",
     "add the columns / drop them", "quillfen add add_column users age:int"},
    {"drop_column", "dc", Needs::kTable, DropColumnMigration, "TABLE COLUMN...",
     "drop the columns / add them back (give name:type)",
     "quillfen add drop_column users 'nick:varchar(30)'"},
    {"add_index", "ai", Needs::kTable, AddIndexMigration, "TABLE COLUMN...",
     "create an index on the columns / drop it",
     "quillfen add add_index users last_name first_name"},
    {"drop_index", "di", Needs::kTable, DropIndexMigration, "TABLE COLUMN...",
     "drop the index on the columns / create it",
     "quillfen add drop_index users email"},
    {"rename_table", "rt", Needs::kTwoTables, RenameTableMigration, "OLD NEW",
     "rename table OLD to NEW / back",
     "quillfen add rename_table users members"},
    {"sql", "s", Needs::kSqlFiles, SqlMigration, "[UPFILE [DOWNFILE]]",
     "free SQL from files (- for standard input), or from standard input: "
     "the up section, end of input, the down section, end of input",
     "quillfen add sql up.sql down.sql"},
};

const SubAction* FindSubAction(const std::string& word) {
  for (const SubAction& s : kSubActions) {
    if (word == s.word || word == s.alias) return &s;
  }
  return nullptr;
}

Status MissingOperand(const std::string& message) {
  return Status::Usage(message);
}

// Position `i` of the call line, or "" when the line is shorter.
std::string At(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? args[i] : "";
}

// sql [UPFILE [DOWNFILE]].
Result<Operands> ReadSqlFiles(const std::vector<std::string>& args) {
  Operands op;
  if (args.size() > 4) {
    return MissingOperand(
        "Too many operands: add sql takes at most an up file and a down file "
        "(- for standard input), not \"" +
        args[4] + "\".");
  }
  if (args.size() > 2) op.files.assign(args.begin() + 2, args.end());
  for (const std::string& file : op.files) {
    if (file.empty()) {
      return MissingOperand(
          "Missing file name: add sql takes an up file and a down file, - "
          "for standard input; an operand is empty.");
    }
  }
  if (op.files.size() == 2 && op.files[0] == "-" && op.files[1] == "-") {
    return MissingOperand(
        "Standard input (-) can give one section only: add sql - - would "
        "leave the down section empty.");
  }
  return op;
}

Result<Operands> ReadOperands(const SubAction& sub,
                              const std::vector<std::string>& args) {
  if (sub.needs == Needs::kSqlFiles) return ReadSqlFiles(args);
  Operands op;
  op.table = At(args, 2);
  if (op.table.empty()) {
    return MissingOperand(std::string("Missing table name: add ") + sub.word +
                          " needs the name of the table.");
  }
  if (sub.needs == Needs::kTwoTables) {
    op.newTable = At(args, 3);
    if (op.newTable.empty()) {
      return MissingOperand(
          "Missing new table name: add rename_table needs the current and "
          "the new name of the table.");
    }
    return op;
  }
  if (args.size() > 3) op.fields.assign(args.begin() + 3, args.end());
  if (sub.needs == Needs::kTableAndColumns && op.fields.empty()) {
    return MissingOperand(std::string("Missing columns: add ") + sub.word +
                          " needs the columns of the table (name:type...), so "
                          "that the down section can create it again.");
  }
  return op;
}

}  // namespace

std::vector<SubActionDoc> DeclaredSubActions() {
  std::vector<SubActionDoc> docs;
  for (const SubAction& s : kSubActions) {
    docs.push_back({s.word, s.alias, s.operands, s.summary, s.example});
  }
  return docs;
}

Generator::Generator(const Config& config, DbType db_type,
                     const MigrationFiles& files, const Catalogue& catalogue,
                     const Clock& clock, Console& console, std::istream& in)
    : config_(config),
      db_type_(db_type),
      files_(files),
      catalogue_(catalogue),
      clock_(clock),
      console_(console),
      in_(in) {}

Result<GeneratedMigration> Generator::generateMigration(
    const std::vector<std::string>& argsArray) {
  std::time_t version = clock_.Now();
  Migration mm;
  mm.ID = VersionStamp(version);

  if (argsArray.size() < 2 || argsArray[1].empty()) {
    return MissingOperand(
        "Missing sub-action: add needs one of create_table (ct), drop_table "
        "(dt), add_column (ac), drop_column (dc), add_index (ai), drop_index "
        "(di), rename_table (rt), sql (s).");
  }
  lSubAction_ = argsArray[1];
  const SubAction* sub = FindSubAction(lSubAction_);
  if (sub == nullptr) {
    return Status(ErrorKind::kUnknownSubAction,
                  "No or wrong Actions provided.\n");
  }
  QF_ASSIGN_OR_RETURN(Operands operands, ReadOperands(*sub, argsArray));

  std::unique_ptr<SqlWriter> writer;
  if (config_.StoreDirectSQL == "true") {
    writer = NewSqlWriter(db_type_, catalogue_, SqlNames{});
  }
  BuildContext ctx{config_,     catalogue_, console_,
                   lSubAction_, db_type_,   writer.get()};
  QF_RETURN_IF_ERROR(sub->build(ctx, operands, in_, mm));

  // Never name an existing file: a second migration within the same second
  // takes the next free second, so versions stay unique and in order.
  std::string filename = files_.PathOf(mm.ID);
  while (PathExists(filename)) {
    mm.ID = VersionStamp(++version);
    filename = files_.PathOf(mm.ID);
  }
  return GeneratedMigration{std::move(filename), std::move(mm)};
}

}  // namespace quillfen
