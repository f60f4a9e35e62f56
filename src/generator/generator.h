// The "add" action: turns a sub-action and its operands into one Migration
// and its file name. Writes nothing itself.
#ifndef QUILLFEN_GENERATOR_GENERATOR_H_
#define QUILLFEN_GENERATOR_GENERATOR_H_

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"
#include "document/migration_file.h"
#include "generator/build_context.h"

namespace quillfen {

// What help and the manual say of a sub-action of "add".
struct SubActionDoc {
  std::string_view word;
  std::string_view alias;
  std::string_view operands;  // after the sub-action word: "TABLE COLUMN..."
  std::string_view summary;   // what up does / what down does
  std::string_view example;   // one command line
};

// Every sub-action of "add", in the order of the generator's table.
std::vector<SubActionDoc> DeclaredSubActions();

struct GeneratedMigration {
  std::string filename;  // directory + prefix + ID + "." + format + "." + extn
  Migration migration;
};

class Generator {
 public:
  // `in` is where the sql sub-action reads its text; `db_type` is
  // config.DbType as parsed, `files` names the file. All references must
  // outlive the generator.
  // `options` are the index flags of the call line.
  Generator(const Config& config, DbType db_type, const MigrationFiles& files,
            const Catalogue& catalogue, const Clock& clock, Console& console,
            std::istream& in, GenerateOptions options = {});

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
  Result<GeneratedMigration> generateMigration(
      const std::vector<std::string>& argsArray);

  // The sub-action word as typed, once generateMigration has read it.
  const std::string& lSubAction() const { return lSubAction_; }

 private:
  const Config& config_;
  const GenerateOptions options_;
  const DbType db_type_;
  const MigrationFiles& files_;
  const Catalogue& catalogue_;
  const Clock& clock_;
  Console& console_;
  std::istream& in_;
  std::string lSubAction_;
};

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_GENERATOR_H_
