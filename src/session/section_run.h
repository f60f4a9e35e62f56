// What running one migration section gives: each statement text with what
// became of it.
#ifndef QUILLFEN_SESSION_SECTION_RUN_H_
#define QUILLFEN_SESSION_SECTION_RUN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/status.h"

namespace quillfen {

// One statement text of a section, in running order. The checksum row goes
// before the history row when a version is recorded and after it when one
// is removed (section_run.cc says why).
struct SectionStep {
  enum class Kind { kGenerated, kStoredSql, kChecksumRow, kHistoryRow };
  // kUnknown: the connection broke while the step ran.
  enum class Outcome { kNotRun, kApplied, kFailed, kUnknown };
  Kind kind;
  std::string sql;
  Outcome outcome = Outcome::kNotRun;
  // For a failed (or unknown) step: how many statements of its text
  // completed before the failing one.
  size_t statements_completed = 0;
};

struct SectionRun {
  Status status;  // OK, or the first failure
  // Every statement the section was to run, with what became of it (empty
  // when it was skipped or failed before running anything).
  std::vector<SectionStep> steps;
  // The failing statement was in flight when the connection broke: inside
  // a transaction, its COMMIT may or may not have been carried out.
  bool connection_lost = false;
  // The statement that failed gave up waiting for a lock (RunSafety's
  // db_lock_timeout); its message names the sessions that held it.
  bool lock_timeout = false;

  bool ok() const { return status.ok(); }
};

}  // namespace quillfen

#endif  // QUILLFEN_SESSION_SECTION_RUN_H_
