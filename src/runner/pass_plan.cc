/*
 * Turns the words after an action into a PassPlan; it runs no migration. PlanPass first discards
 * the words when the first one is empty, then chooses by direction and redo: DownPlan or
 * RedoDownPlan for a down pass, the listed files or NamedPlan for an up pass. The listed files
 * keep the order the caller gave them, while named files take theirs from the lookup.
 */
#include "runner/pass_plan.h"

#include <utility>

namespace quillfen {
namespace {

// Longer digit runs are taken for a mistyped version, not a count.
constexpr size_t kMaxCountDigits = 9;

constexpr char kUpNamesWrong[] =
    "Any one of the version number of the file mentioned is wrong.";
constexpr char kRedoNamesWrong[] =
    "Version number of the file mentioned is wrong.";
constexpr char kWrongCount[] =
    "Wrong count to be reversed, only integer values accepted.";

// The lookup's own status is dropped: whatever made it fail, the caller gets kFile with
// `missing_message`.
Result<PassPlan> NamedPlan(const MigrationFiles& files,
                           const std::vector<std::string>& words,
                           const char* missing_message) {
  Result<std::vector<std::string>> named =
      files.checkMigrationFilesExists(words);
  if (!named.ok()) return Status(ErrorKind::kFile, missing_message);
  PassPlan plan;
  plan.files = std::move(named).value();
  plan.force = true;
  return plan;
}

Result<PassPlan> DownPlan(const MigrationFiles& files,
                          const std::vector<std::string>& words,
                          std::vector<std::string> listed) {
  PassPlan plan;
  if (words.empty()) {
    plan.files = std::move(listed);
    plan.reverse_limit = 1;
    return plan;
  }
  // Only the first word is tried, so "-2 junk" reverses two and "junk" is ignored. "1234567890"
  // has ten digits, is no count, and goes on to the lookup as a file name.
  if (std::optional<int> count = ParseDownCount(words.front())) {
    plan.files = std::move(listed);
    plan.reverse_limit = *count;
    return plan;
  }
  Result<std::vector<std::string>> named =
      files.checkMigrationFilesExists(words);
  if (!named.ok()) return Status(ErrorKind::kBadDownCount, kWrongCount);
  // The lookup gives ascending paths, so copying them backwards puts the newest first: 1, 3
  // becomes 3, 1.
  plan.files.assign(named->rbegin(), named->rend());
  plan.force = true;
  return plan;
}

Result<PassPlan> RedoDownPlan(const MigrationFiles& files,
                              const std::vector<std::string>& words,
                              std::vector<std::string> listed) {
  if (words.empty()) {
    PassPlan plan;
    plan.files = std::move(listed);
    plan.reverse_limit = 1;
    return plan;
  }
  Result<PassPlan> plan = NamedPlan(files, words, kRedoNamesWrong);
  if (!plan.ok()) return plan;
  // Names come back ascending, so the first is the smallest: "3 2" keeps only 2.
  plan->files.resize(1);
  plan->reverse_limit = 1;
  return plan;
}

}  // namespace

std::optional<int> ParseDownCount(std::string_view word) {
  // The hyphen is dropped, not applied: "-2" gives 2.
  if (!word.empty() && word.front() == '-') word.remove_prefix(1);
  if (word.empty() || word.size() > kMaxCountDigits) return std::nullopt;
  int count = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  return count;
}

Result<PassPlan> PlanPass(const MigrationFiles& files, Direction direction,
                          bool redo, const std::vector<std::string>& words,
                          std::vector<std::string> listed) {
  // Arguments count only when the first word after the action is not empty.
  const std::vector<std::string> none;
  // Both branches are const lvalues of one type, so `args` refers to `words` or `none` without a
  // copy; `none` must therefore stay a named local.
  const std::vector<std::string>& args =
      !words.empty() && !words.front().empty() ? words : none;
  if (direction == Direction::kDown) {
    return redo ? RedoDownPlan(files, args, std::move(listed))
                : DownPlan(files, args, std::move(listed));
  }
  if (args.empty()) {
    PassPlan plan;
    plan.files = std::move(listed);
    return plan;
  }
  return NamedPlan(files, args, redo ? kRedoNamesWrong : kUpNamesWrong);
}

}  // namespace quillfen
