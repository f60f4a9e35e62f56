// The actions: one static table (in dispatch.cc) of {word, alias, handler}
// with what each needs and what help and the manual say of it.
#ifndef QUILLFEN_CLI_ACTION_TABLE_H_
#define QUILLFEN_CLI_ACTION_TABLE_H_

#include <span>
#include <string_view>

#include "cli/actions.h"
#include "common/status.h"

namespace quillfen::cli {

struct ActionDef {
  std::string_view word;
  std::string_view alias;  // "" for none
  Status (*handler)(ActionContext&);
  bool closes;           // prints the [DONE] line when it completes
  bool needs_directory;  // the migration directory must exist
  // What help shows: the operands after the word ("[VERSION...]"), one
  // line for the listings, a paragraph for "help ACTION", and example
  // command lines separated by line ends.
  std::string_view operands;
  std::string_view summary;
  std::string_view details;
  std::string_view examples;
  // Changes something without taking -dryRun, -rehearse or
  // -singleTransaction, so it refuses them (the read-only actions do not
  // mind them).
  bool changes_alone = false;
};

// Every action, in the order help lists them.
std::span<const ActionDef> DeclaredActions();

// The action whose word or alias is `word` (compared exactly); nullptr for
// none.
const ActionDef* FindAction(std::string_view word);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_ACTION_TABLE_H_
