// Whether the transaction of a pass (-rehearse, -singleTransaction) is
// still the one BeginPass opened: stored SQL may commit it, roll it back or
// begin another, and what runs after that runs outside the pass.
#include "dialect/session.h"

namespace quillfen {

Status SqlSession::PassEndedError(const std::string& detail) {
  return Status(ErrorKind::kMigrationFailed,
                "the migration ended the pass's transaction (its stored SQL "
                "commits, rolls back or begins a transaction): the pass "
                "stops here" +
                    (detail.empty() ? "" : " (" + detail + ")"));
}

Status SqlSession::PassStillOpen(bool ask) {
  if (!pass_open_ || Db == nullptr) return Status::Ok();
  bool ended = pass_ended_ || !Db->InTransaction();
  if (!ended && ask && !pass_identity_.empty()) {
    Result<std::optional<std::string>> id = Db->QueryValue(PassIdentityQuery());
    ended = id.ok() && id->value_or("") != pass_identity_;
  }
  if (!ended) return Status::Ok();
  pass_ended_ = true;
  return PassEndedError("");
}

void SqlSession::RecheckPassAfterFailure() {
  // Nothing was sent yet when the BEGIN (here the savepoint) still waits.
  if (!pass_open_ || pass_ended_ || begin_deferred_) return;
  if (!Db->InTransaction()) {
    pass_ended_ = true;
    return;
  }
  RollbackOpenPass();
  if (!pass_ended_) PassStillOpen();
}

}  // namespace quillfen
