// Cancelling the statement of a migration when a signal asks the run to
// stop, from the thread that takes the signals: PostgreSQL and SQLite
// through their connection's own canceller, MySQL with KILL QUERY of the
// connection's id on a connection of its own (the server then fails the
// statement, and a text of several stops there). Only a statement Watched
// runs is cancelled: the rollback, the history reads and the release of
// the run lock that follow must not be.
#include <memory>

#include "session/session.h"

namespace quillfen {
namespace {

class KillQueryCanceller : public StatementCanceller {
 public:
  KillQueryCanceller(SideTask::Opener open, long long id)
      : open_(std::move(open)), id_(id) {}
  void Cancel() override {
    Result<std::unique_ptr<Connection>> side = open_();
    if (side.ok()) (*side)->Execute("KILL QUERY " + std::to_string(id_));
  }

 private:
  const SideTask::Opener open_;
  const long long id_;
};

}  // namespace

void SqlSession::LendCanceller(Interruption* interruption) {
  TakeBackCanceller();
  interruption_ = interruption;
  if (interruption_ == nullptr || Db == nullptr) return;
  canceller_ = Db->Canceller();
  if (canceller_ == nullptr) {
    const std::optional<long long> id = Db->ServerProcessId();
    SideTask::Opener open = SideOpener();
    if (!id || !open) return;
    canceller_ = std::make_unique<KillQueryCanceller>(std::move(open), *id);
  }
  StatementCanceller* canceller = canceller_.get();
  interruption_->SetCanceller([this, canceller] {
    if (statement_running_) canceller->Cancel();
  });
}

void SqlSession::TakeBackCanceller() {
  if (interruption_ != nullptr) interruption_->SetCanceller(nullptr);
  canceller_.reset();
}

Status SqlSession::StopRequested(const std::string& doing) const {
  if (interruption_ == nullptr) return Status::Ok();
  const std::optional<Interrupt> signal = interruption_->requested();
  if (!signal) return Status::Ok();
  return StoppedBy(*signal, doing);
}

}  // namespace quillfen
