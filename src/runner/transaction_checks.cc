/*
 * Walks the planned sections in order and returns a refusal at the first that has to run without a
 * transaction, or OK when there is none, as for an empty list.
 */
#include "runner/transaction_checks.h"

#include "runner/migration_step.h"

namespace quillfen {

Status RefuseOutsideTransaction(const std::vector<PlannedSection>& sections,
                                const SqlWriter& writer, bool rehearsal) {
  for (const PlannedSection& p : sections) {
    // Picks the half that the plan would run, so the check is asked about that direction's
    // statements.
    const UpDown& section =
        p.direction == Direction::kUp ? p.migration.Up : p.migration.Down;
    if (!RunsWithoutTransaction(p.migration, section, writer)) continue;
    // A "false" in the document is named first, even if the statements would need it too; whatever
    // else made the check hold gets the index wording.
    const std::string why =
        p.migration.Transaction == "false"
            ? "its document says it runs without a transaction"
            : "it builds or drops an index online (CONCURRENTLY), which no "
              "transaction can hold";
    const std::string flag = rehearsal ? "-rehearse" : "-singleTransaction";
    return Status(
        ErrorKind::kRefused,
        p.path + " cannot run in the one transaction of " + flag + ": " + why +
            ". Nothing was run: run the migrations before it with " + flag +
            " (naming their versions), and this one on its "
            "own, without " +
            flag + ".");
  }
  return Status::Ok();
}

}  // namespace quillfen
