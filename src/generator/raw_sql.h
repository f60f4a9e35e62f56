// The sql sub-action: free SQL typed in for the up and then the down section.
#ifndef QUILLFEN_GENERATOR_RAW_SQL_H_
#define QUILLFEN_GENERATOR_RAW_SQL_H_

#include <cstddef>
#include <istream>
#include <string>

#include "common/console.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// The most text one section takes in: 64 MiB.
inline constexpr std::size_t kMaxSectionBytes = std::size_t{64} << 20;

// Prints the hint line and the up prompt, reads `in` to its end into
// mig.Up.Sql, prints the down prompt, clears the end of input and reads on
// to the next end into mig.Down.Sql (so a terminal user types ^D once per
// section; a pipe or file gives the down section nothing after its end).
//
// A section's text is its lines (without "\n" or "\r\n", any length) joined
// by line feeds, with white space at both ends removed; empty lines inside
// stay. Nothing is checked or split.
//
// Fails (kInput) when reading fails other than by reaching the end of
// input, naming the system's reason, and (kFile, "Cannot read the up
// section: standard input holds more than 64 MiB, the most a section may
// hold") for a section longer than kMaxSectionBytes, reading no further.
Status fnSql(Console& console, std::istream& in, Migration& mig);

// The sql sub-action with operands: reads mig.Up.Sql from `upFile` and, when
// `downFile` is not empty, mig.Down.Sql from `downFile`; "-" names `in`,
// read to its end. Prints nothing. Any file will do that can be read to its
// end (a FIFO, a process substitution's pipe). The text is kept byte for
// byte (line ends as written), with white space at both ends removed.
//
// Fails, filling neither section, with kFile for a file that cannot be
// read ("Cannot read the up section: open up.sql: no such file or
// directory") or that holds a NUL byte or is not UTF-8 text ("Cannot read
// the down section: down.sql is not UTF-8 text (byte 7)") or that holds
// more than kMaxSectionBytes ("... up.sql holds more than 64 MiB, the most
// a section may hold"; no more of it is read), and with kInput when `in`
// cannot be read.
Status fnSqlFromFiles(std::istream& in, const std::string& upFile,
                      const std::string& downFile, Migration& mig);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_RAW_SQL_H_
