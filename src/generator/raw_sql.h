// The sql sub-action: free SQL typed in for the up and then the down section.
#ifndef QUILLFEN_GENERATOR_RAW_SQL_H_
#define QUILLFEN_GENERATOR_RAW_SQL_H_

#include <istream>

#include "common/console.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// Prints the hint line and the up prompt, reads `in` to its end into
// mig.Up.Sql, prints the down prompt, clears the end of input and reads on
// to the next end into mig.Down.Sql (so a terminal user types ^D once per
// section; a pipe or file gives the down section nothing after its end).
//
// A section's text is its lines (without "\n" or "\r\n", any length) joined
// by line feeds, with white space at both ends removed; empty lines inside
// stay. Nothing is checked or split.
//
// Fails (kUsage, [ERROR] line on standard error) when reading fails other
// than by reaching the end of input; the message names the system's reason.
Status fnSql(Console& console, std::istream& in, Migration& mig);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_RAW_SQL_H_
