#include "cli/dispatch.h"

#include <array>

#include "cli/actions.h"
#include "platform/files.h"

namespace quillfen::cli {
namespace {

struct Action {
  std::string_view word;
  std::string_view alias;
  Status (*handler)(ActionContext&);
  bool closes;           // prints the [DONE] line when it completes
  bool needs_directory;  // the migration directory must exist
  // Changes something without taking -dryRun, -rehearse or
  // -singleTransaction (the read-only actions do not mind them).
  bool changes_alone = false;
};

constexpr std::array<Action, 9> kActions = {{
    {"create", "c", RunCreate, true, true, true},
    {"add", "a", RunAdd, true, true, true},
    {"up", "u", RunUp, true, true},
    {"down", "d", RunDown, true, true},
    {"redo", "r", RunRedo, true, true},
    {"status", "st", RunStatus, true, true},
    {"list", "l", RunList, false, true},
    {"wait", "w", RunWait, true, false},
    {"show", "sh", RunShow, false, true},
}};

const Action* FindAction(const std::string& word) {
  for (const Action& a : kActions) {
    if (word == a.word || word == a.alias) return &a;
  }
  return nullptr;
}

}  // namespace

bool InvocationNameOk(std::string_view argv0) {
  return argv0.find("quillfen") != std::string_view::npos;
}

Status migrationDirectoryExists(const Config& config) {
  if (PathExists(config.MigrationDirectory)) return Status::Ok();
  return Status(ErrorKind::kMissingDirectory,
                config.MigrationDirectory + " doesn't exists.");
}

Dispatcher::Dispatcher(Settings& settings, const Catalogue& catalogue,
                       Console& console, std::istream& in)
    : settings_(settings), catalogue_(catalogue), console_(console), in_(in) {}

Status Dispatcher::Dispatch(std::string_view argv0) {
  if (!InvocationNameOk(argv0) || settings_.argArray.empty()) {
    return Status(ErrorKind::kNoAction,
                  "wrong usage, or no arguments specified.");
  }
  lAction_ = settings_.argArray[0];
  const Action* action = FindAction(lAction_);
  if (action == nullptr || action->needs_directory) {
    QF_RETURN_IF_ERROR(migrationDirectoryExists(settings_.config));
  }
  if (action == nullptr) {
    return Status::Usage("No or Wrong Actions provided.");
  }
  // The action would change something for real, which the flag promised
  // not to do (or to do otherwise).
  if (action->changes_alone && (settings_.dry_run || settings_.rehearse ||
                                settings_.single_transaction)) {
    const char* flag = settings_.dry_run    ? "-dryRun"
                       : settings_.rehearse ? "-rehearse"
                                            : "-singleTransaction";
    return Status::Usage(std::string(flag) + " applies to up, down and redo; " +
                         std::string(action->word) + " would run for real.");
  }
  ActionContext ctx{settings_, catalogue_, console_,
                    in_,       lAction_,   settings_.config.DbPassword};
  QF_RETURN_IF_ERROR(action->handler(ctx));
  if (action->closes) console_.PrintStatus(Label::kDone, "Completed.");
  return Status::Ok();
}

}  // namespace quillfen::cli
