// Choosing the session of a database type, and the two actions that only
// connect: "create" (the history table) and "wait".
#ifndef QUILLFEN_SESSION_SELECTION_H_
#define QUILLFEN_SESSION_SELECTION_H_

#include <memory>

#include "common/config.h"
#include "common/console.h"
#include "common/db_type.h"
#include "common/secret.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "session/mig_interface.h"

namespace quillfen {

// A new, unconnected session for `db_type`. The catalogue and the console
// must outlive it.
std::unique_ptr<MigInterface> NewDialect(DbType db_type,
                                         const Catalogue& catalogue,
                                         Console& console);
// NewDialect followed by Init.
Result<std::unique_ptr<MigInterface>> setDB(DbType db_type,
                                            const Config& config,
                                            const Secret& password,
                                            const Catalogue& catalogue,
                                            Console& console,
                                            const ConnectOptions& options = {});
// The "create" action: connects and creates the history table
// (CreateMigrationTable). With `if_missing` (-autoCreate) it creates only
// what is missing, saying what it made or that both exist. The password
// goes once connected.
Status createMigration(DbType db_type, const Config& config, Secret password,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options = {},
                       bool if_missing = false);
// The "wait" action: connects, waiting as `options` allow, and closes the
// connection again. OK at once for a database without a server; fails
// (kSettings) without a database name.
Status WaitForDatabase(DbType db_type, const Config& config, Secret password,
                       const Catalogue& catalogue, Console& console,
                       const ConnectOptions& options);

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SELECTION_H_
