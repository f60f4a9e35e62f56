// The SQL form of a migration: plain SQL in two sections, kept byte for
// byte, so that a migration reads and diffs as the SQL it runs.
//
//   -- quillfen:transaction false          (optional header lines)
//   -- quillfen:lint-ignore RULE REASON
//   -- quillfen:up
//   CREATE TABLE t (a INT);
//   -- quillfen:down
//   DROP TABLE t;
//
// A line is a directive when it begins with "-- quillfen:" (blanks, tabs
// and a CR at its end do not count). A section's text is every byte from
// the line after its directive up to the next directive's line or the end
// of the file, less the one line end that closes it. The version is the
// file's name's: the document holds none.
#ifndef QUILLFEN_DOCUMENT_SQL_DOCUMENT_H_
#define QUILLFEN_DOCUMENT_SQL_DOCUMENT_H_

#include <string>
#include <string_view>

#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// The SQL form of `m`: its header lines (Transaction "false", each lint
// ignore), then the two sections, each text followed by a line feed when
// not empty. Fails (kFile) when `m` holds an operation record (the SQL form
// holds SQL only), a section's text holds a directive line, or a lint
// ignore cannot be written on one line (a rule with a blank, a line break).
Result<std::string> EncodeSqlDocument(const Migration& m);

// Reads `text` into *out, with ID `version`. Fails (kFile) with
//   "line N: ..." for a directive this form does not have, a directive out
//   of its place (a header after -- quillfen:up, up or down twice, down
//   before up), SQL before -- quillfen:up (only blank and "--" comment
//   lines may stand there), "transaction" with another word than true or
//   false, "lint-ignore" without a rule, a line that looks like a
//   directive but is not written as one ("--quillfen:up");
//   "there is no -- quillfen:up line" / "... down line".
Status DecodeSqlDocument(std::string_view text, const std::string& version,
                         Migration* out);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_SQL_DOCUMENT_H_
