/*
 * Parses column arguments such as "id:int(5):pk" into Column values. fieldAndDataType trims each
 * argument, splits it with MatchColumnSpec, checks type and scale against the catalogue, and only
 * then passes the remainder to ApplyColumnModifiers, so a bad type is reported ahead of a bad
 * modifier. What the pattern rejects is an error in strict mode and a name-only column in lenient
 * mode.
 */
#include "generator/column_spec.h"

#include <algorithm>
#include <regex>

#include "common/ascii.h"

namespace quillfen {
namespace {

// The static pattern is compiled on the first call and reused after that. Its closing lookahead
// demands ":" or the end without consuming it, so "id:int123" fails: at most two digits may follow
// the letters.
const std::regex& ColumnSpecPattern() {
  // Matched from the start of the argument only as far as the size: the
  // modifiers after it may be of any length (a default value), more than
  // the regex engine should walk. [0-9] keeps the digits ASCII.
  static const std::regex pattern(
      R"(([A-Za-z_0-9$]{1,63}):([A-Za-z]{2,15}[0-9]{0,2})(\([0-9]+(,[0-9]+)?\))?(?=:|$))");
  return pattern;
}

Status ArgumentError(const std::string& what, const std::string& arg) {
  return Status(ErrorKind::kBadColumn, what + " : \"" + arg + "\".");
}

// Finds the table by address, not by content, so it relies on TableOf and ListSuppDataTypes
// referring to the same table objects.
std::string_view DisplayName(const Catalogue& catalogue, DbType db_type) {
  const TypeTable* table = &catalogue.TableOf(db_type);
  for (const RegisteredTable& r : catalogue.ListSuppDataTypes()) {
    if (r.table == table) return r.display_name;
  }
  return "";
}

// The member a flag modifier sets, or nullptr for another word.
std::string* FlagOf(std::string_view word, Column& column) {
  if (word == "notnull") return &column.NotNull;
  if (word == "unique") return &column.Unique;
  if (word == "pk") return &column.PrimaryKey;
  return nullptr;
}

}  // namespace

std::optional<ColumnSpecMatch> MatchColumnSpec(std::string_view text) {
  std::match_results<std::string_view::const_iterator> m;
  // match_continuous pins the match to the first character; without it a search could skip a bad
  // beginning and accept a later part of the argument.
  if (!std::regex_search(text.begin(), text.end(), m, ColumnSpecPattern(),
                         std::regex_constants::match_continuous)) {
    return std::nullopt;
  }
  // For "id:int(5):pk" the match covers 9 characters, so the modifiers are ":pk". A size group
  // that took no part gives "".
  return ColumnSpecMatch{m[1].str(), m[2].str(), m[3].str(),
                         std::string(text.substr(m.length(0)))};
}

Status ApplyColumnModifiers(std::string_view modifiers, const std::string& arg,
                            Column& column) {
  constexpr std::string_view kDefault = "default=";
  while (!modifiers.empty()) {
    modifiers.remove_prefix(1);  // the ":" before each modifier
    if (modifiers.starts_with(kDefault)) {
      column.Default = std::string(modifiers.substr(kDefault.size()));
      if (column.Default.empty()) {
        return ArgumentError("Column modifier default= needs a value", arg);
      }
      // The value runs to the end of the text, so nothing is left to parse: ":default=a:b" gives
      // "a:b".
      return Status::Ok();
    }
    // Without a further ":" find returns npos and substr takes the whole rest. For "::pk" the word
    // is empty, which the next check reports.
    const std::string_view word = modifiers.substr(0, modifiers.find(':'));
    modifiers.remove_prefix(word.size());
    if (word.empty()) return ArgumentError("Empty column modifier", arg);
    if (word == "default") {
      return ArgumentError("Column modifier default= needs a value", arg);
    }
    std::string* flag = FlagOf(word, column);
    if (flag == nullptr) {
      return ArgumentError(
          "Unknown column modifier \"" + std::string(word) + "\"", arg);
    }
    // A non-empty member means the flag was already set, so the caller must pass a column whose
    // flags start out empty.
    if (!flag->empty()) {
      return ArgumentError(
          "Column modifier \"" + std::string(word) + "\" given twice", arg);
    }
    *flag = "true";
  }
  return Status::Ok();
}

void TrimColumnArgument(std::string& arg) {
  auto trimmed = [](char c) { return c == ',' || c == ' '; };
  size_t begin = 0;
  while (begin < arg.size() && trimmed(arg[begin])) ++begin;
  size_t end = arg.size();
  while (end > begin && trimmed(arg[end - 1])) --end;
  arg = arg.substr(begin, end - begin);
}

Result<std::vector<Column>> fieldAndDataType(
    std::vector<std::string>& fieldArray,
    const std::vector<std::string>& valArray, const Catalogue& catalogue,
    DbType db_type, Console& console) {
  const bool strict = std::find(valArray.begin(), valArray.end(),
                                "fieldname") != valArray.end();
  bool lessData = false;
  std::vector<Column> refinedColumns;
  refinedColumns.reserve(fieldArray.size());
  for (std::string& arg : fieldArray) {
    TrimColumnArgument(arg);
    if (std::optional<ColumnSpecMatch> spec = MatchColumnSpec(arg)) {
      const std::string type = AsciiUpperCase(spec->type);
      if (!catalogue.IsAcceptedAnywhere(type)) {
        return ArgumentError("May be wrong datatype provided", arg);
      }
      // A comma in the size is what marks a scale, so "(10)" skips this check and "(10,2)"
      // undergoes it.
      if (spec->size.find(',') != std::string::npos &&
          !catalogue.TakesScale(type, db_type)) {
        return ArgumentError("Type \"" + spec->type + "\" takes no scale on " +
                                 std::string(DisplayName(catalogue, db_type)),
                             arg);
      }
      Column column{spec->field, spec->type + spec->size};
      QF_RETURN_IF_ERROR(ApplyColumnModifiers(spec->modifiers, arg, column));
      refinedColumns.push_back(std::move(column));
      continue;
    }
    lessData = true;
    if (strict) {
      return ArgumentError("Either fieldname or datatype provided is wrong",
                           arg);
    }
    // An argument trimmed to nothing still yields a column, with an empty name.
    refinedColumns.push_back({arg, ""});
  }
  // Logged after the loop, so several untyped arguments give one line and a later failure gives
  // none.
  if (lessData) {
    console.LogStatus(Label::kInfo,
                      "Down Migration might not work due to less data");
  }
  return refinedColumns;
}

}  // namespace quillfen
