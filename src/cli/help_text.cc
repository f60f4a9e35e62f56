/*
 * Builds the help texts as strings and prints nothing itself. OverviewHelp walks the action and
 * sub-action tables and appends the flag listing, while TopicHelp looks its first word up and
 * hands on to ActionText or SubActionText, or returns a usage error. Prose goes through Wrapped;
 * examples keep their own line breaks. The overview and the help on add share SubActionList, so
 * both list the sub-actions alike. No state is kept between calls.
 */
#include "cli/help_text.h"

#include "cli/action_table.h"
#include "cli/build_info.h"
#include "cli/flags.h"
#include "cli/suggestion.h"
#include "generator/generator.h"
#include "lint/rules.h"

namespace quillfen::cli {
namespace {

// Deeper than the two spaces before a name, so that a summary stands out as belonging to the line
// above it.
constexpr std::string_view kIndent = "      ";

// Without operands there is no trailing space: "up" stays "up", so the line end or the alias note
// follows the word directly.
std::string Joined(std::string_view a, std::string_view b) {
  if (b.empty()) return std::string(a);
  return std::string(a) + " " + std::string(b);
}

std::string AliasNote(std::string_view alias) {
  return alias.empty() ? "" : "  (alias " + std::string(alias) + ")";
}

// "  quillfen up\n" for each line of `examples`.
std::string Examples(std::string_view examples) {
  std::string text;
  while (!examples.empty()) {
    const size_t end = examples.find('\n');
    text += "  " + std::string(examples.substr(0, end)) + "\n";
    // The last line may lack its line end. Then substr has already taken the rest, and the loop
    // must stop here: npos + 1 wraps to 0, so remove_prefix would drop nothing and the loop would
    // never end. "a\nb" and "a\nb\n" give the same two lines.
    if (end == std::string_view::npos) break;
    examples.remove_prefix(end + 1);
  }
  return text;
}

std::string SubActionList() {
  std::string text;
  for (const SubActionDoc& s : DeclaredSubActions()) {
    text += "  " + Joined(s.word, s.operands) + AliasNote(s.alias) + "\n";
    text += Wrapped(s.summary, kIndent);
  }
  return text;
}

std::string RuleList() {
  std::string text;
  for (const lint::RuleDef& r : lint::Rules()) {
    text += "  " + std::string(r.name) + "\n" + Wrapped(r.summary, kIndent);
  }
  return text;
}

std::string ActionText(const ActionDef& a) {
  // The three alias pieces appear or vanish together, so one blank line follows the synopsis or
  // the alias line, whichever comes last.
  std::string text = "Usage: quillfen [FLAGS] " + Joined(a.word, a.operands) +
                     "\n" + (a.alias.empty() ? "" : "Alias: ") +
                     std::string(a.alias) + (a.alias.empty() ? "" : "\n") +
                     "\n" + Wrapped(a.details, "");
  // Compares the table's word, not what was typed, so "help a" gets the sub-actions too.
  if (a.word == "add") {
    text +=
        "\nSub-actions (what up does / what down does):\n" + SubActionList();
  }
  if (a.word == "lint") text += "\nRules:\n" + RuleList();
  return text + "\nExamples:\n" + Examples(a.examples);
}

// Takes the first row whose word or alias matches. The "a" before the alias is written out here,
// so it has to agree with the alias of add in the action table.
Result<std::string> SubActionText(const std::string& word) {
  for (const SubActionDoc& s : DeclaredSubActions()) {
    if (word != s.word && word != s.alias) continue;
    // "up / down: " is joined on before wrapping so that it counts towards the width of the first
    // line.
    return "Usage: quillfen [FLAGS] add " + Joined(s.word, s.operands) +
           "\nAlias: a " + std::string(s.alias) + "\n\n" +
           Wrapped("up / down: " + std::string(s.summary), "") +
           "\nExample:\n" + Examples(s.example);
  }
  return Status::Usage("add has no sub-action \"" + word +
                       "\".\n\"quillfen help add\" lists them.");
}

}  // namespace

// Fills each line greedily. The indent counts towards the width, runs of spaces shrink to one, and
// only a space separates words, so paragraphs need a call each.
std::string Wrapped(std::string_view text, std::string_view indent,
                    size_t width) {
  std::string out;
  std::string line(indent);
  // Tells whether the line holds a word yet; its size cannot, since it starts with the indent.
  // Without this, an overlong first word would leave a line of bare indent above it.
  bool empty = true;
  size_t at = 0;
  while (at < text.size()) {
    // At the last word find gives npos. Cut down to the text's size, it puts `at` one past the
    // end, which ends the loop.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    // The 1 is the space before the word. With width 7, "> aa" takes "bb" (4 + 1 + 2 = 7), but
    // "cc" would make 10 and starts a new line.
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = std::string(indent);
      empty = true;
    }
    line += (empty ? "" : " ") + std::string(word);
    empty = false;
  }
  if (!empty) out += line + "\n";
  return out;
}

std::string VersionLine() {
  std::string line = VersionBanner();
  if (!BuildCommit().empty()) line += ", commit " + std::string(BuildCommit());
  return line;
}

std::string OverviewHelp() {
  std::string text =
      VersionLine() + "\n\n" + Wrapped(kToolDescription, "") +
      "\nUsage: quillfen [FLAGS] ACTION [OPERANDS]\n\nActions:\n";
  for (const ActionDef& a : DeclaredActions()) {
    text += "  " + Joined(a.word, a.operands) + AliasNote(a.alias) + "\n";
    text += Wrapped(a.summary, kIndent);
  }
  text +=
      "\nSub-actions of add (quillfen add SUB ...; what up does / what down "
      "does):\n" +
      SubActionList();
  // The two paragraphs are written out, not drawn from the tables, so the default and the exit
  // statuses they name must be changed together with the code that sets them.
  text += "\n" +
          Wrapped(
              "Flags come before the action. A flag given a value wins over "
              "the environment (QUILLFEN_<SETTING>), database URLs and the "
              "configuration file quillfen.conf.json, also when the value is "
              "its default; \"man quillfen\" gives the whole order.",
              "") +
          "\n" +
          Wrapped(
              "Fleets: -targets=FILE (or QUILLFEN_TARGETS) names one database "
              "a line, \"[NAME] URL [schema=SCHEMA]\", # for comments; up, "
              "down, redo, status, lint and drift then run on each as a run "
              "of its own, -parallel=N at a time (default 4), its lines "
              "starting with its name, and end with a table of every "
              "target's outcome and time (--json: one object per target). "
              "-canary=K runs the first K first and the rest only if they all "
              "succeed; -failFast starts no target once one failed; ^C starts "
              "no more and lets the running finish. The exit status is 0 when "
              "every target succeeded, else 1 (or what every target that did "
              "not succeed found: 3, 4, 5, 6).",
              "") +
          "\nFlags:\n" + FlagListing();
  return text +
         "\nRun \"quillfen help ACTION\" for one action and its examples, "
         "\"man quillfen\" for the whole manual.\n";
}

// Reads words[0] unchecked, so the caller must pass at least one word. An unknown action is
// reported before a surplus of words.
Result<std::string> TopicHelp(const std::vector<std::string>& words) {
  const ActionDef* action = FindAction(words[0]);
  if (action == nullptr) {
    std::vector<std::string_view> known;
    // Only full words are candidates, so a suggestion never names an alias.
    for (const ActionDef& a : DeclaredActions()) known.push_back(a.word);
    std::string hint;
    if (std::optional<std::string_view> close = ClosestWord(words[0], known)) {
      hint = "Did you mean \"" + std::string(*close) + "\"? ";
    }
    return Status::Usage("help knows no action \"" + words[0] + "\".\n" + hint +
                         "\"quillfen help\" lists the actions.");
  }
  const size_t most = action->word == "add" ? 2 : 1;
  if (words.size() > most) {
    return Status::Usage(
        "help takes one action, and for add one sub-action: quillfen help " +
        std::string(action->word) + (most == 2 ? " SUB" : ""));
  }
  // A second word gets this far only for add, as the count above refuses it for other actions.
  if (words.size() == 2) return SubActionText(words[1]);
  return ActionText(*action);
}

}  // namespace quillfen::cli
