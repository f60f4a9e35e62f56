// The flags of runs on a live database: -dbLockTimeout, -dbLockRetries,
// -statementTimeout, -noTableCopy, and add's -online.
#ifndef QUILLFEN_CLI_LIVE_SETTINGS_H_
#define QUILLFEN_CLI_LIVE_SETTINGS_H_

#include <string_view>

#include "cli/flags.h"
#include "cli/settings.h"
#include "common/environment.h"
#include "common/status.h"

namespace quillfen::cli {

// Reads each flag as given, else its variable (QUILLFEN_DBLOCKTIMEOUT,
// QUILLFEN_DBLOCKRETRIES, QUILLFEN_STATEMENTTIMEOUT, QUILLFEN_NOTABLECOPY,
// QUILLFEN_ONLINE), else its default, into `s`. Fails (kFlags) for a
// timeout that is no whole number of seconds or a count of retries that is
// no whole number up to 100, "invalid value \"<text>\" for -<flag>: ...
// expected" and the usage listing; (kUsage) for an on/off variable that is
// neither.
Status ReadLiveFlags(const FlagValues& flags, const Environment& env,
                     std::string_view argv0, Settings* s);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_LIVE_SETTINGS_H_
