// The "add" action: turns a sub-action and its operands into one Migration
// and its file name. Writes nothing itself.
#ifndef QUILLFEN_GENERATOR_GENERATOR_H_
#define QUILLFEN_GENERATOR_GENERATOR_H_

#include <istream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

struct GeneratedMigration {
  std::string filename;  // directory + prefix + ID + "." + format + "." + extn
  Migration migration;
};

class Generator {
 public:
  // `in` is where the sql sub-action reads its text. All references must
  // outlive the generator.
  Generator(const Config& config, const Catalogue& catalogue,
            const Clock& clock, Console& console, std::istream& in);

  // `argsArray` holds the action word at position 0. The version is the
  // current local time, advanced a second at a time while a file of that
  // name already exists. Fails with kUsage for an unknown sub-action or
  // missing operands, kRuntime for a rejected column specification.
  Result<GeneratedMigration> generateMigration(
      const std::vector<std::string>& argsArray);

  // The sub-action word as typed, once generateMigration has read it.
  const std::string& lSubAction() const { return lSubAction_; }

 private:
  const Config& config_;
  const Catalogue& catalogue_;
  const Clock& clock_;
  Console& console_;
  std::istream& in_;
  std::string lSubAction_;
};

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_GENERATOR_H_
