// Column arguments of the form name:type(size), as typed after the table
// name of a generating call line.
#ifndef QUILLFEN_GENERATOR_COLUMN_SPEC_H_
#define QUILLFEN_GENERATOR_COLUMN_SPEC_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"

namespace quillfen {

// The parts of an argument that matches, as a whole,
//   ^([A-Za-z_0-9$]{2,15}):([A-Za-z]{2,15}([0-9]){0,2})(\(\d+\)){0,1}$
// field = group 1, type = group 2, size = group 4 with its parentheses ("" when
// absent). ASCII only.
struct ColumnSpecMatch {
  std::string field;
  std::string type;
  std::string size;
};
std::optional<ColumnSpecMatch> MatchColumnSpec(std::string_view text);

// Removes every leading and trailing comma and blank (space) of `arg`.
void TrimColumnArgument(std::string& arg);

// The words a caller passes as `valArray`: strict parsing needs both a field
// name and a type; lenient parsing keeps an argument without a type as a
// name-only column. Only the presence of "fieldname" is looked at.
inline const std::vector<std::string> kStrictColumnParts = {"fieldname",
                                                            "datatype"};
inline const std::vector<std::string> kLenientColumnParts = {"datatype"};

// Turns `fieldArray` into one Column per argument, in order. Each argument is
// trimmed in place (commas and blanks at both ends), so later users of the
// list see the trimmed form; arguments after the first failing one stay as
// they were.
//
// A matching argument gives FieldName = group 1 and DataType = type + size as
// typed; its type, upper-cased, must be accepted by some database of
// `catalogue`. Fails (kBadColumn) with
//   May be wrong datatype provided : "<arg>".
// for an unaccepted type, and in strict mode with
//   Either fieldname or datatype provided is wrong : "<arg>".
// for an argument that does not match. In lenient mode such an argument gives
// FieldName = the whole trimmed text and no type, and after the loop one
// [INFO] log line "Down Migration might not work due to less data" is
// written to `console` (none when the call fails).
Result<std::vector<Column>> fieldAndDataType(
    std::vector<std::string>& fieldArray,
    const std::vector<std::string>& valArray, const Catalogue& catalogue,
    Console& console);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_COLUMN_SPEC_H_
