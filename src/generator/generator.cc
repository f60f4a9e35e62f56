#include "generator/generator.h"

#include <memory>
#include <utility>

#include "generator/build_context.h"
#include "generator/change_operations.h"
#include "generator/column_operations.h"
#include "generator/raw_sql.h"
#include "generator/table_names.h"
#include "generator/table_operations.h"
#include "platform/files.h"

namespace quillfen {
namespace {

// The operands of one call line: position 2 on, named as the builders use them.
struct Operands {
  std::string table;                // position 2 (current name for a rename)
  std::string schema;               // ... its schema, when typed
  std::string newTable;             // position 3 of rename_table
  std::vector<std::string> fields;  // position 3 on, for the other operations
  std::vector<std::string> files;   // positions 2 and 3 of sql, when given
};

using Builder = Status (*)(const BuildContext&, Operands&, std::istream&,
                           Migration&);

enum class Needs {
  kSqlFiles,
  kTable,
  kTableAndColumns,
  kTwoTables,
  kIndex,  // kTable, and -unique and -indexName apply
};

// One row of the sub-action table. Its texts are string literals, so pointers and views taken from
// a row stay valid for the whole run.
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

Status MissingOperand(const std::string& message) {
  return Status::Usage(message);
}

// A table needs a column: from the call line or the default columns.
Status CreateTableMigration(const BuildContext& ctx, Operands& op,
                            std::istream&, Migration& mm) {
  if (op.fields.empty()) {
    Result<std::vector<Column>> defaults =
        DefaultColumns(ctx.config.AutoAddColumns, {});
    if (defaults.ok() && defaults->empty()) {
      return MissingOperand(
          "Missing columns: add create_table needs the columns of the table "
          "(name:type...).");
    }
  }
  QF_RETURN_IF_ERROR(fnCreateTable(ctx, mm.Up, op.table, op.fields));
  return fnDropTable(ctx, mm.Down, op.table);
}

// The columns are used only by the down section, which has to create the table again. This is why
// the row for drop_table demands them.
Status DropTableMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  QF_RETURN_IF_ERROR(fnDropTable(ctx, mm.Up, op.table));
  return fnCreateTable(ctx, mm.Down, op.table, op.fields);
}

// Both sections get the same column arguments; the reversal drops exactly what the up section
// adds.
Status AddColumnMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  QF_RETURN_IF_ERROR(fnAddColumn(ctx, mm.Up, op.table, op.fields));
  return fnDropColumn(ctx, mm.Down, op.table, op.fields);
}

// The down section can restore a column only if its type was given. In structured form a bare name
// passes with a warning; in direct-SQL storage it fails with kUnsupportedType.
Status DropColumnMigration(const BuildContext& ctx, Operands& op, std::istream&,
                           Migration& mm) {
  QF_RETURN_IF_ERROR(fnDropColumn(ctx, mm.Up, op.table, op.fields));
  return fnAddColumn(ctx, mm.Down, op.table, op.fields);
}

// One call fills both sections: the first one passed receives the creation of the index, the
// second its removal.
Status AddIndexMigration(const BuildContext& ctx, Operands& op, std::istream&,
                         Migration& mm) {
  return fnAddIndex(ctx, mm.Up, mm.Down, op.table, op.fields);
}

// The same call as for add_index with the sections exchanged, so both sub-actions derive the same
// index name from the same columns.
Status DropIndexMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  return fnAddIndex(ctx, mm.Down, mm.Up, op.table, op.fields);
}

// Renames stay structured whatever the direct-SQL setting says.
Status RenameTableMigration(const BuildContext&, Operands& op, std::istream&,
                            Migration& mm) {
  mm.Up.RenameTable.push_back({op.table, op.newTable, op.schema});
  mm.Down.RenameTable.push_back({op.newTable, op.table, op.schema});
  return Status::Ok();
}

Status RenameColumnMigration(const BuildContext& ctx, Operands& op,
                             std::istream&, Migration& mm) {
  return fnRenameColumn(ctx, mm.Up, mm.Down, op.table, op.fields);
}

Status ChangeColumnMigration(const BuildContext& ctx, Operands& op,
                             std::istream&, Migration& mm) {
  return fnChangeColumn(ctx, mm.Up, mm.Down, op.table, op.fields);
}

Status AddForeignKeyMigration(const BuildContext& ctx, Operands& op,
                              std::istream&, Migration& mm) {
  return fnAddForeignKey(ctx, mm.Up, mm.Down, op.table, op.fields);
}

Status DropForeignKeyMigration(const BuildContext& ctx, Operands& op,
                               std::istream&, Migration& mm) {
  return fnAddForeignKey(ctx, mm.Down, mm.Up, op.table, op.fields);
}

Status AddCheckMigration(const BuildContext& ctx, Operands& op, std::istream&,
                         Migration& mm) {
  return fnAddCheck(ctx, mm.Up, mm.Down, op.table, op.fields);
}

Status DropCheckMigration(const BuildContext& ctx, Operands& op, std::istream&,
                          Migration& mm) {
  return fnAddCheck(ctx, mm.Down, mm.Up, op.table, op.fields);
}

// Typed in without operands, read from the files named otherwise.
Status SqlMigration(const BuildContext& ctx, Operands& op, std::istream& in,
                    Migration& mm) {
  if (op.files.empty()) return fnSql(ctx.console, in, mm);
  // An empty second name stands for "no down file". It cannot be confused with an operand typed as
  // "", because ReadSqlFiles has already refused those.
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
    {"add_index", "ai", Needs::kIndex, AddIndexMigration, "TABLE COLUMN...",
     "create an index on the columns, in their order (-unique, "
     "-indexName=NAME, -online: while writes go on) / drop it",
     "quillfen -unique add add_index users tenant_id email"},
    {"drop_index", "di", Needs::kIndex, DropIndexMigration, "TABLE COLUMN...",
     "drop the index on the columns (-online: while writes go on) / create "
     "it",
     "quillfen add drop_index users email"},
    {"rename_table", "rt", Needs::kTwoTables, RenameTableMigration, "OLD NEW",
     "rename table OLD to NEW / back",
     "quillfen add rename_table users members"},
    {"rename_column", "rc", Needs::kTable, RenameColumnMigration,
     "TABLE OLD NEW", "rename column OLD to NEW / back",
     "quillfen add rename_column users mail email"},
    {"change_column", "cc", Needs::kTable, ChangeColumnMigration,
     "TABLE NAME:TYPE[:notnull][:default=V] FROM NAME:OLDTYPE[...]",
     "change the column's type, nullability and default / restore the old "
     "definition",
     "quillfen add change_column users 'name:varchar(200):notnull' FROM "
     "'name:varchar(100)'"},
    {"add_foreign_key", "afk", Needs::kTable, AddForeignKeyMigration,
     "TABLE COLUMN REFTABLE(REFCOLUMN) [ondelete=A] [onupdate=A]",
     "add the foreign key fk_TABLE_COLUMN / drop it",
     "quillfen add add_foreign_key orders user_id 'users(id)' "
     "ondelete=cascade"},
    {"drop_foreign_key", "dfk", Needs::kTable, DropForeignKeyMigration,
     "TABLE COLUMN REFTABLE(REFCOLUMN) [ondelete=A] [onupdate=A]",
     "drop the foreign key fk_TABLE_COLUMN / add it back",
     "quillfen add drop_foreign_key orders user_id 'users(id)'"},
    {"add_check", "ach", Needs::kTable, AddCheckMigration,
     "TABLE NAME EXPRESSION", "add the check constraint NAME / drop it",
     "quillfen add add_check orders positive_total 'total >= 0'"},
    {"drop_check", "dch", Needs::kTable, DropCheckMigration,
     "TABLE NAME EXPRESSION", "drop the check constraint NAME / add it back",
     "quillfen add drop_check orders positive_total 'total >= 0'"},
    {"sql", "s", Needs::kSqlFiles, SqlMigration, "[UPFILE [DOWNFILE]]",
     "free SQL from files (- for standard input), or from standard input: "
     "the up section, end of input, the down section, end of input",
     "quillfen add sql up.sql down.sql"},
};

// Compares exactly, so "CT" finds nothing. The result points into the constant table, or is null
// for an unknown word.
const SubAction* FindSubAction(const std::string& word) {
  for (const SubAction& s : kSubActions) {
    if (word == s.word || word == s.alias) return &s;
  }
  return nullptr;
}

// Position `i` of the call line, or "" when the line is shorter.
std::string At(const std::vector<std::string>& args, size_t i) {
  return i < args.size() ? args[i] : "";
}

// sql [UPFILE [DOWNFILE]].
Result<Operands> ReadSqlFiles(const std::vector<std::string>& args) {
  Operands op;
  // The action, the sub-action and two file names make four words; a fifth is the first one too
  // many, and the message quotes it.
  if (args.size() > 4) {
    return MissingOperand(
        "Too many operands: add sql takes at most an up file and a down file "
        "(- for standard input), not \"" +
        args[4] + "\".");
  }
  // The size check keeps begin() + 2 within the vector when the call line is short.
  if (args.size() > 2) op.files.assign(args.begin() + 2, args.end());
  for (const std::string& file : op.files) {
    if (file.empty()) {
      return MissingOperand(
          "Missing file name: add sql takes an up file and a down file, - "
          "for standard input; an operand is empty.");
    }
  }
  // Both sections would read the same stream, and the first reads it to its end.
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
  QF_ASSIGN_OR_RETURN(TableOperand table, SplitTableName(op.table));
  op.schema = table.schema;
  op.table = table.table;
  if (sub.needs == Needs::kTwoTables) {
    op.newTable = At(args, 3);
    if (op.newTable.empty()) {
      return MissingOperand(
          "Missing new table name: add rename_table needs the current and "
          "the new name of the table.");
    }
    QF_ASSIGN_OR_RETURN(TableOperand renamed, SplitTableName(op.newTable));
    if (!renamed.schema.empty() && renamed.schema != op.schema) {
      return MissingOperand(
          "A rename keeps the table in its schema: write the new name "
          "without a schema, or with the table's own (" +
          (op.schema.empty() ? std::string("none") : op.schema) + ").");
    }
    op.newTable = renamed.table;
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
                     const Clock& clock, Console& console, std::istream& in,
                     GenerateOptions options)
    : config_(config),
      options_(std::move(options)),
      db_type_(db_type),
      files_(files),
      catalogue_(catalogue),
      clock_(clock),
      console_(console),
      in_(in) {}

// `argsArray` holds the action word at position 0, the sub-action word
// (or its alias) at 1, the table name at 2 and then, for rename_table, the
// new name, for the other table operations the column arguments. For sql
// positions 2 and 3, when given, name the files the up and the down
// section are read from ("-": `in`); without them both are typed in.
//
// The version is the local time at the call, advanced a second at a time
// while a file of the resulting name, or of that version in another
// form (JSON, XML, SQL), exists, so no version is ever given twice. The
// file name is files.PathOf(ID).
//
// TABLE may be SCHEMA.TABLE: every record then carries the schema.
//
// With StoreDirectSQL "true" each table, column and index operation is
// stored as the statement text that the configured database type's
// writer gives for it with names bare; rename_table stays structured.
// Files in the SQL form (files.format() kSql) hold, for a structured
// sub-action, the statements the configured database's run would send
// (names quoted, IndexPrefix and IndexSuffix) as each section's SQL.
//
// Fails, writing nothing:
//  - kUnknownSubAction, "No or wrong Actions provided.\n" for an unknown
//    sub-action word (compared exactly);
//  - kUsage, saying what is missing, when the sub-action word, the table
//    name or rename_table's new name is absent or empty, when drop_table
//    has no column arguments, when create_table has none and no default
//    columns, for a table name with more than one dot or an empty part,
//    a rename into another schema, for a sub-action's missing or extra
//    operands, for the index flags on another sub-action, when SQLite
//    would have to rebuild a table for stored SQL (direct-SQL storage,
//    an SQL document), and for sql when it has more than two
//    operands, an empty one or "-" twice;
//  - kBadColumn, with the column parser's message for a rejected column
//    argument (its name, type, scale or modifiers), for a wrong modifier
//    in AutoAddColumns, for modifiers on an index column, and for an
//    index name longer than 63 bytes;
//  - kUnsupportedType, "UnSupported DataType" when direct-SQL storage
//    meets a type the writer cannot translate;
//  - kInput, when the sql sub-action cannot read `in`;
//  - kFile, when it cannot read a file named, or the text read holds a
//    NUL byte or is not UTF-8.
Result<GeneratedMigration> Generator::generateMigration(
    const std::vector<std::string>& argsArray) {
  std::time_t version = clock_.Now();
  Migration mm;
  mm.ID = VersionStamp(version);

  if (argsArray.size() < 2 || argsArray[1].empty()) {
    return MissingOperand(
        "Missing sub-action: add needs one of create_table (ct), drop_table "
        "(dt), add_column (ac), drop_column (dc), add_index (ai), drop_index "
        "(di), rename_table (rt), rename_column (rc), change_column (cc), "
        "add_foreign_key (afk), drop_foreign_key (dfk), add_check (ach), "
        "drop_check (dch), sql (s).");
  }
  lSubAction_ = argsArray[1];
  const SubAction* sub = FindSubAction(lSubAction_);
  if (sub == nullptr) {
    return Status(ErrorKind::kUnknownSubAction,
                  "No or wrong Actions provided.\n");
  }
  if ((options_.unique || !options_.index_name.empty() || options_.online) &&
      sub->needs != Needs::kIndex) {
    return MissingOperand(std::string(options_.unique   ? "-unique"
                                      : options_.online ? "-online"
                                                        : "-indexName") +
                          " is for add_index and drop_index, not " + sub->word +
                          ".");
  }
  QF_ASSIGN_OR_RETURN(Operands operands, ReadOperands(*sub, argsArray));

  // An SQL document holds the statements a run would send: names quoted,
  // the index prefix and suffix in force.
  const bool sql_document = files_.format() == DocumentFormat::kSql;
  std::unique_ptr<SqlWriter> writer;
  if (config_.StoreDirectSQL == "true" && !sql_document) {
    writer = NewSqlWriter(db_type_, catalogue_, SqlNames{});
  }
  BuildContext ctx{config_,  catalogue_,   console_,        lSubAction_,
                   db_type_, writer.get(), operands.schema, options_};
  QF_RETURN_IF_ERROR(sub->build(ctx, operands, in_, mm));
  QF_RETURN_IF_ERROR(CheckConstraintNames(db_type_, mm));
  // Stored as SQL, PostgreSQL's concurrent build is a statement that no
  // transaction may hold.
  const bool stored = sql_document || writer != nullptr;
  if (options_.no_transaction ||
      (options_.online && stored && db_type_ == DbType::kPostgres)) {
    mm.Transaction = "false";
  }
  if (sql_document) {
    const std::unique_ptr<SqlWriter> run = NewSqlWriter(
        db_type_, catalogue_,
        SqlNames{std::string(FactsOf(db_type_).quote), config_.IndexPrefix,
                 config_.IndexSuffix, config_.MigrationTableName});
    QF_RETURN_IF_ERROR(StatementsInPlace(*run, mm.Up));
    QF_RETURN_IF_ERROR(StatementsInPlace(*run, mm.Down));
  }

  // Never name an existing file: a second migration within the same second
  // takes the next free second, so versions stay unique and in order.
  // A file of another form with the version counts too: the runner of that
  // form would take the two for one migration.
  auto taken = [this](const std::string& id) {
    for (DocumentFormat f :
         {DocumentFormat::kJson, DocumentFormat::kXml, DocumentFormat::kSql}) {
      if (PathExists(MigrationFiles(config_, f).PathOf(id))) return true;
    }
    return false;
  };
  while (taken(mm.ID)) mm.ID = VersionStamp(++version);
  std::string filename = files_.PathOf(mm.ID);
  return GeneratedMigration{std::move(filename), std::move(mm)};
}

}  // namespace quillfen
