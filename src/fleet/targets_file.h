// The targets file of a fleet run: one database a line,
//
//   [NAME] URL [schema=SCHEMA]    # a comment
//
// fields separated by blanks or tabs. NAME is 1 to 64 letters, digits,
// ".", "_" and "-" (so it is never taken for a URL, which holds a ":");
// URL is a database URL as -url takes it; SCHEMA is a PostgreSQL schema
// (1 to 63 bytes). A "#" at the start of a field starts a comment to the
// end of the line; blank lines and comment lines are passed over; a line
// end of CR LF counts as LF, and a UTF-8 byte order mark at the start is
// passed over.
//
// The file is outside input: what it says only names targets. Nothing in
// it is run, and a line is taken as a whole or refused.
#ifndef QUILLFEN_FLEET_TARGETS_FILE_H_
#define QUILLFEN_FLEET_TARGETS_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen::fleet {

struct TargetLine {
  int line = 0;        // 1-based line number in the file
  std::string name;    // as written; "" when the line gives none
  std::string url;     // as written
  std::string schema;  // "" when the line gives none
};

// The most a targets file may hold; a larger one is refused unread.
inline constexpr std::size_t kMaxTargetsFileBytes = 16 * 1024 * 1024;

// The lines of `text`, the file read from `path` (which messages name), in
// file order. Fails (kUsage) at the first line that is not of the form
// above, "<path>:<line>: <what is wrong>", naming no more of the line than
// the field at fault (and a URL not at all, which may hold a password):
// a control character (a NUL included), a name of other characters or a
// name given twice in the file (naming the line of its first use), a line
// without a URL or with two, an unknown field, a schema that is empty or
// too long; and (kUsage, "<path>: names no target") for a file without a
// target line.
Result<std::vector<TargetLine>> ParseTargetsFile(std::string_view text,
                                                 std::string_view path);

}  // namespace quillfen::fleet

#endif  // QUILLFEN_FLEET_TARGETS_FILE_H_
