// The texts of the help action, made from the action, sub-action and flag
// tables so that they list what the code has.
#ifndef QUILLFEN_CLI_HELP_TEXT_H_
#define QUILLFEN_CLI_HELP_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen::cli {

// What quillfen does, in one paragraph: help and the manual begin with it.
inline constexpr std::string_view kToolDescription =
    "quillfen writes versioned database schema changes (\"migrations\") as "
    "JSON or XML documents, each with an up section that applies the change "
    "and a down section that reverses it, and applies them to "
    "MySQL/MariaDB, PostgreSQL or an SQLite file in version order, "
    "reverses them newest first, or redoes them, keeping a history table "
    "in the database. It also writes a database's schema as canonical SQL "
    "(dump), compares it with what the migrations make (drift), checks on "
    "a scratch database that every down reverses its up (verify), and "
    "replaces old migrations by one proved baseline (squash). With "
    "-targets=FILE it runs up, down, redo, status, lint or drift on every "
    "database of a fleet, -parallel at a time, and with -schema keeps one "
    "PostgreSQL database's tenants in schemas of their own.";

// "quillfen version 0.4", followed by ", commit <commit>" for a build from
// a git checkout.
std::string VersionLine();

// "quillfen help": the version line, what quillfen does, every action with
// its alias and operands, every sub-action of add with its alias and
// operands, every flag (FlagListing) and where to read on.
std::string OverviewHelp();

// "quillfen help WORD [SUB]" for `words` (those after "help", at least
// one): the action's synopsis, alias, explanation and examples, for add
// with its sub-actions; for "add SUB" the sub-action's. Fails (kUsage)
// for a word that names no action ("help knows no action \"<word>\".",
// a line suggesting the closest action when one is close, and "\"quillfen
// help\" lists the actions."), for one that names no sub-action of add,
// and for more words than that.
Result<std::string> TopicHelp(const std::vector<std::string>& words);

// `text` broken into lines of at most `width` bytes (a longer word stands
// alone), each starting with `indent` and ending with a line end.
std::string Wrapped(std::string_view text, std::string_view indent,
                    size_t width = 78);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_HELP_TEXT_H_
