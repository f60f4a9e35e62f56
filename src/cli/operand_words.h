// The words after the action that cannot be its operands: a request for
// help, and a flag, which belongs before the action.
#ifndef QUILLFEN_CLI_OPERAND_WORDS_H_
#define QUILLFEN_CLI_OPERAND_WORDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/action_table.h"
#include "common/status.h"

namespace quillfen::cli {

// True for "--help", "-help" and "-h".
bool IsHelpWord(std::string_view word);

// True for a declared flag's name after one or two dashes, with or without
// "=value": "-noTransaction", "--d=shop". Not for "-", "--", "-2" or
// "--exit-code".
bool IsFlagWord(std::string_view word);

// Checks `args` (the action word first) for `action`, whose word or alias
// args[0] is. Fails (kUsage) at the first word after the action that
//  - is a help word: "For help on <action>, run \"quillfen help
//    <action>\"." ("help add <sub-action>" for add with a known
//    sub-action);
//  - is a flag word: "-<name> is a flag, and flags go before the action:
//    quillfen -<name> <action>" ("-<name>=..." for a text flag, the value
//    left out).
Status CheckOperandWords(const ActionDef& action,
                         const std::vector<std::string>& args);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_OPERAND_WORDS_H_
