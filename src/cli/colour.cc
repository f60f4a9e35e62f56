/*
 * Settles which of the two output streams are coloured, in two steps: ChooseColourMode picks one
 * mode, and ColoursFor turns it into a yes or no for each stream. StartUpColours runs both steps
 * early and drops their errors, so that there are colours to print in before the settings have
 * been read.
 */
#include "cli/colour.h"

#include <optional>

#include "cli/setting_layers.h"

namespace quillfen::cli {
namespace {

// Matches exact lower-case words: "Never" or an empty word gives nullopt.
std::optional<ColourMode> ParseColourMode(std::string_view word) {
  if (word == "always") return ColourMode::kAlways;
  if (word == "never") return ColourMode::kNever;
  if (word == "auto") return ColourMode::kAuto;
  return std::nullopt;
}

std::string Invalid(std::string_view word, std::string_view what) {
  return "invalid value \"" + std::string(word) + "\" for " +
         std::string(what) + ": always, never or auto expected";
}

ColourMode FromEnvironment(const Environment& env) {
  return Get(env, "NO_COLOR") ? ColourMode::kNever : ColourMode::kAlways;
}

}  // namespace

Result<ColourMode> ChooseColourMode(const FlagValues& flags,
                                    const Environment& env,
                                    std::string_view argv0) {
  // An empty word is passed over here because ParseColourMode would refuse it.
  if (flags.Given(kFlagColor) && !flags.Text(kFlagColor).empty()) {
    const std::string& word = flags.Text(kFlagColor);
    if (std::optional<ColourMode> mode = ParseColourMode(word)) return *mode;
    return Status(ErrorKind::kFlags,
                  Invalid(word, "-color") + "\n" + UsageListing(argv0));
  }
  const std::string variable = EnvironmentName(kFlagColor);
  // A word that is no mode fails here instead of falling through to NO_COLOR.
  if (std::optional<std::string> word = Get(env, variable)) {
    if (std::optional<ColourMode> mode = ParseColourMode(*word)) return *mode;
    return Status::Usage(Invalid(*word, variable));
  }
  return FromEnvironment(env);
}

Colours ColoursFor(ColourMode mode, const Environment& env,
                   Terminals terminals) {
  switch (mode) {
    case ColourMode::kAlways:
      return Colours{true, true};
    case ColourMode::kNever:
      return Colours{false, false};
    case ColourMode::kAuto:
      break;
  }
  // With TERM unset there is no value to equal "dumb", so a terminal keeps its colour.
  const bool dumb = Get(env, "TERM") == "dumb";
  return Colours{terminals.out && !dumb, terminals.err && !dumb};
}

Colours StartUpColours(const std::vector<std::string>& args,
                       const Environment& env, Terminals terminals) {
  // Set first, so that it stands when either step below fails.
  ColourMode mode = FromEnvironment(env);
  if (Result<CommandLine> cl = ParseFlags(args, ""); cl.ok()) {
    // The program name only goes into an error's usage listing, and that error is dropped here, so
    // "" will do.
    Result<ColourMode> chosen = ChooseColourMode(cl->flags, env, "");
    if (chosen.ok()) mode = *chosen;
  }
  return ColoursFor(mode, env, terminals);
}

}  // namespace quillfen::cli
