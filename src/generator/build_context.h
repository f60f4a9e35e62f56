// What the operation builders read besides their own arguments.
#ifndef QUILLFEN_GENERATOR_BUILD_CONTEXT_H_
#define QUILLFEN_GENERATOR_BUILD_CONTEXT_H_

#include <string>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"
#include "sql/sql_writer.h"

namespace quillfen {

struct BuildContext {
  const Config& config;
  const Catalogue& catalogue;
  Console& console;
  // The sub-action word as typed; picks strict or lenient column parsing.
  const std::string& lSubAction;
  // config.DbType as parsed: whose catalogue decides which types take a
  // scale, whose names the index name check measures.
  DbType db_type;
  // Set when the settings ask for direct-SQL storage: the writer of the
  // configured database type, names bare, that translates each operation.
  const SqlWriter* directSql = nullptr;
};

// Direct-SQL storage of one operation: translates `single` (a section holding
// only that operation's record) with `writer` and stores the statement text
// in `target.Sql`, replacing any earlier text. Several statements (SQLite,
// one per column) are joined with "; ". Fails with the translation's Status
// (an unsupported data type) and leaves `target` untouched.
Status StoreDirectSql(const SqlWriter& writer, const UpDown& single,
                      UpDown& target);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_BUILD_CONTEXT_H_
