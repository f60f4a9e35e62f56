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

  // The migration of `argsArray` (the action word, the sub-action word or
  // its alias, the table name, then the sub-action's operands; for sql the
  // files the up and the down section are read from, "-" for `in`), under
  // a version no file has yet, named files.PathOf(ID). Fails, writing
  // nothing: kUnknownSubAction for an unknown sub-action word, kUsage for
  // missing, extra or empty operands and flags that do not apply,
  // kBadColumn for a rejected column argument or index name,
  // kUnsupportedType, kInput and kFile; generator.cc says when each.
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
