// The up, down and redo actions over the migration files of a directory,
// and the "create" action's history table. One connection serves a Runner's
// whole life; it is opened on first use and closed with the Runner.
#ifndef QUILLFEN_RUNNER_RUNNER_H_
#define QUILLFEN_RUNNER_RUNNER_H_

#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "dialect/mig_interface.h"
#include "document/config.h"

namespace quillfen {

class Runner {
 public:
  // References must outlive the runner.
  Runner(const Config& config, const Catalogue& catalogue, Console& console);

  // One pass in direction `updown` ("up" or "down"). `lAction` is the action
  // word as typed ("redo"/"r" marks a redo pass); `argArray` the positional
  // arguments, action word first.
  Status migrateUpDown(const std::string& updown, const std::string& lAction,
                       const std::vector<std::string>& argArray);

  // Connects and creates the history table.
  Status createMigration();

 private:
  Result<MigInterface*> Dialect();

  const Config& config_;
  const Catalogue& catalogue_;
  Console& console_;
  std::unique_ptr<MigInterface> db_;
};

}  // namespace quillfen

#endif  // QUILLFEN_RUNNER_RUNNER_H_
