// Whether status lines carry colour, decided once for each stream at
// start-up: -color=always|never|auto, else QUILLFEN_COLOR, else "never"
// when NO_COLOR is set to anything but the empty text, else "always".
// "auto" gives colour to a stream that is a terminal, unless TERM is
// "dumb".
#ifndef QUILLFEN_CLI_COLOUR_H_
#define QUILLFEN_CLI_COLOUR_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "common/console.h"
#include "common/environment.h"
#include "common/status.h"

namespace quillfen::cli {

enum class ColourMode { kAlways, kNever, kAuto };

// Which of the process's output streams are terminals.
struct Terminals {
  bool out = false;
  bool err = false;
};

// The mode the flags and the environment ask for (-color given empty counts
// as not given). Fails (kFlags) for a
// -color word that is none of the three ("invalid value \"<word>\" for
// -color: always, never or auto expected" and the usage listing), and
// (kUsage) for such a QUILLFEN_COLOR ("invalid value \"<word>\" for
// QUILLFEN_COLOR: always, never or auto expected").
Result<ColourMode> ChooseColourMode(const FlagValues& flags,
                                    const Environment& env,
                                    std::string_view argv0);

// The colour of each stream in `mode`.
Colours ColoursFor(ColourMode mode, const Environment& env,
                   Terminals terminals);

// The colours of a run of `args` (argument 0 excluded), known before
// anything is printed. When the flags or the mode's word do not parse, the
// environment alone decides (their error is reported when the settings are
// read, in these colours).
Colours StartUpColours(const std::vector<std::string>& args,
                       const Environment& env, Terminals terminals);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_COLOUR_H_
