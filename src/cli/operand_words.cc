/*
 * Catches words typed after the action that belong elsewhere, and answers with a usage error
 * showing the command to run instead. CheckOperandWords goes through the words in order and stops
 * at the first offender, asking IsHelpWord and then the flag table. Flag words are cut down to
 * their bare name by NameIn before the lookup.
 */
#include "cli/operand_words.h"

#include "cli/flags.h"
#include "generator/generator.h"

namespace quillfen::cli {
namespace {

// The name in a flag word ("-name", "--name=value"); "" when the word is
// no flag syntax at all.
std::string_view NameIn(std::string_view word) {
  if (!word.starts_with('-')) return "";
  word.remove_prefix(word.starts_with("--") ? 2 : 1);
  return word.substr(0, word.find('='));
}

// Null when nothing matches; the empty name that NameIn gives for "up", "-" or "--" matches no
// row.
const FlagDef* DeclaredFlag(std::string_view name) {
  for (const FlagDef& f : DeclaredFlags()) {
    if (!name.empty() && f.name == name) return &f;
  }
  return nullptr;
}

// What "quillfen help" is asked for: the action, and for add its
// sub-action when args[1] names one.
std::string HelpTopic(const ActionDef& action,
                      const std::vector<std::string>& args) {
  // The table's word, not args[0]: "a ct --help" leads to "add create_table".
  std::string topic(action.word);
  if (action.word != "add" || args.size() < 2) return topic;
  for (const SubActionDoc& sub : DeclaredSubActions()) {
    if (args[1] == sub.word || args[1] == sub.alias) {
      return topic + " " + std::string(sub.word);
    }
  }
  return topic;
}

}  // namespace

bool IsHelpWord(std::string_view word) {
  return word == "--help" || word == "-help" || word == "-h";
}

bool IsFlagWord(std::string_view word) {
  return DeclaredFlag(NameIn(word)) != nullptr;
}

Status CheckOperandWords(const ActionDef& action,
                         const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Must come before the flag lookup: "-h" is also the host flag, and would otherwise be
    // reported as misplaced.
    if (IsHelpWord(word)) {
      const std::string topic = HelpTopic(action, args);
      return Status::Usage("For help on " + topic + ", run \"quillfen help " +
                           topic + "\".");
    }
    if (const FlagDef* flag = DeclaredFlag(NameIn(word))) {
      const std::string name = "-" + std::string(flag->name);
      // For "up -d=shop" the advice reads "quillfen -d=... up".
      const std::string typed =
          flag->kind == FlagKind::kText ? name + "=..." : name;
      return Status::Usage(name +
                           " is a flag, and flags go before the action: "
                           "quillfen " +
                           typed + " " + args[0]);
    }
  }
  return Status::Ok();
}

}  // namespace quillfen::cli
