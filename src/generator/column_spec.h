// Column arguments of the form name:type(size)[:modifier]..., as typed after
// the table name of a generating call line.
#ifndef QUILLFEN_GENERATOR_COLUMN_SPEC_H_
#define QUILLFEN_GENERATOR_COLUMN_SPEC_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/db_type.h"
#include "common/status.h"
#include "datatypes/catalogue.h"
#include "document/migration.h"

namespace quillfen {

// The longest column name (PostgreSQL's limit for names, within MySQL's).
inline constexpr size_t kMaxColumnName = 63;

// The parts of an argument whose beginning matches
//   ([A-Za-z_0-9$]{1,63}):([A-Za-z]{2,15}[0-9]{0,2})(\([0-9]+(,[0-9]+)?\))?
// and which ends there or goes on with ":": field = the name, type = the
// type, size = the size or the precision and scale with their parentheses
// ("" when absent), modifiers = the rest of the argument, starting with ":"
// ("" when there is none). ASCII only.
struct ColumnSpecMatch {
  std::string field;
  std::string type;
  std::string size;
  std::string modifiers;
};
std::optional<ColumnSpecMatch> MatchColumnSpec(std::string_view text);

// Sets the members of `column` that `modifiers` (a ColumnSpecMatch's, "" or
// ":" followed by modifiers separated by ":") name: "notnull", "unique",
// "pk", "identity" set NotNull, Unique, PrimaryKey, Identity to "true";
// "references=[SCHEMA.]TABLE(COLUMN)" sets Refs, "ondelete=ACTION" and
// "onupdate=ACTION" (cascade, restrict, setnull, noaction) its OnDelete and
// OnUpdate; "default=VALUE" sets Default to VALUE, which is the whole rest
// of the text, colons included, so it comes last.
// Fails (kBadColumn), naming the argument `arg`, with
//   Unknown column modifier "<word>" : "<arg>".
//   Column modifier "<word>" given twice : "<arg>".
//   Empty column modifier : "<arg>".
//   Column modifier default= needs a value : "<arg>".
//   Column modifier references= needs TABLE(COLUMN) ... : "<arg>".
//   Column modifier ondelete= takes cascade, ... not "<x>" : "<arg>".
//   Column modifier ondelete= needs references= : "<arg>".
//   An identity column numbers its rows itself and takes no default= ...
// `column` may then be partly set.
Status ApplyColumnModifiers(std::string_view modifiers, const std::string& arg,
                            Column& column);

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
// A matching argument gives FieldName = the name, DataType = type + size as
// typed, and the members its modifiers set (ApplyColumnModifiers). Its
// type, upper-cased, must be accepted by some database of `catalogue`; a
// precision with a scale, "(12,2)", only by a type that takes a scale on
// `db_type` (Catalogue::TakesScale). Fails (kBadColumn) with
//   May be wrong datatype provided : "<arg>".
// for an unaccepted type,
//   Type "<type>" takes no scale on <database> : "<arg>".
// for a scale the type does not take,
//   Column modifier identity needs an integer type ... : "<arg>".
// for identity on another type, with the modifier errors, and in
// strict mode with
//   Either fieldname or datatype provided is wrong : "<arg>".
// for an argument that does not match. In lenient mode such an argument gives
// FieldName = the whole trimmed text and no type, and after the loop one
// [INFO] log line "Down Migration might not work due to less data" is
// written to `console` (none when the call fails).
Result<std::vector<Column>> fieldAndDataType(
    std::vector<std::string>& fieldArray,
    const std::vector<std::string>& valArray, const Catalogue& catalogue,
    DbType db_type, Console& console);

}  // namespace quillfen

#endif  // QUILLFEN_GENERATOR_COLUMN_SPEC_H_
