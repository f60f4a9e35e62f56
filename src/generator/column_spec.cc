/*
 * Parses typed column arguments such as "price:decimal(12,2):notnull" into Column records. An
 * anchored regex splits off name, type and size, and a hand-written loop then walks the modifiers
 * left over. In fieldAndDataType each argument is trimmed, matched, checked against the catalogue
 * and given its modifiers, and the first failure ends the call. Trimming has to come first,
 * because a leading comma or blank would defeat the anchored match. The compiled pattern is the
 * one object kept between calls.
 */
#include "generator/column_spec.h"

#include <algorithm>
#include <regex>

#include "common/ascii.h"
#include "document/migration_check.h"

namespace quillfen {
namespace {

// The closing lookahead makes the match end at a ":" or at the end of the text without consuming
// either. So "age:int(5" does not match: the size is incomplete, and after "int" comes "(".
const std::regex& ColumnSpecPattern() {
  // Matched from the start of the argument only as far as the size: the
  // modifiers after it may be of any length (a default value), more than
  // the regex engine should walk. [0-9] keeps the digits ASCII.
  static const std::regex pattern(
      R"(([A-Za-z_0-9$]{1,63}):([A-Za-z]{2,15}[0-9]{0,2})(\([0-9]+(,[0-9]+)?\))?(?=:|$))");
  // Compiled on the first call and reused, since building a std::regex is costly.
  return pattern;
}

Status ArgumentError(const std::string& what, const std::string& arg) {
  return Status(ErrorKind::kBadColumn, what + " : \"" + arg + "\".");
}

// Tables are compared by address, not by content, so a name is found only when the registered
// entry points at the very object TableOf returns.
std::string_view DisplayName(const Catalogue& catalogue, DbType db_type) {
  const TypeTable* table = &catalogue.TableOf(db_type);
  for (const RegisteredTable& r : catalogue.ListSuppDataTypes()) {
    if (r.table == table) return r.display_name;
  }
  return "";
}

// The member a flag modifier sets, or nullptr for another word.
std::string* FlagOf(std::string_view word, Column& column) {
  // The words are case-sensitive: "NotNull" gets nullptr and is reported as unknown. The pointer
  // leads into `column`, so the caller can both test and set the member through it.
  if (word == "notnull") return &column.NotNull;
  if (word == "unique") return &column.Unique;
  if (word == "pk") return &column.PrimaryKey;
  if (word == "identity") return &column.Identity;
  return nullptr;
}

// The member a modifier "word=VALUE" sets (default= aside), or nullptr.
std::string* ValueOf(std::string_view word, Column& column) {
  // For references= the table name stands for the whole reference: a non-empty one means the
  // modifier was already given.
  if (word == "references") return &column.Refs.Table;
  if (word == "ondelete") return &column.Refs.OnDelete;
  if (word == "onupdate") return &column.Refs.OnUpdate;
  return nullptr;
}

// Explicit ranges keep the test ASCII whatever the locale. A digit may come first, as in the
// column pattern.
bool IsName(std::string_view s) {
  if (s.empty() || s.size() > kMaxColumnName) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9') || c == '_' || c == '$')) {
      return false;
    }
  }
  return true;
}

// references=[SCHEMA.]TABLE(COLUMN) into `refs`.
bool ParseReference(std::string_view value, References& refs) {
  const size_t open = value.find('(');
  // With a "(" found and a ")" at the very end, the size is at least open + 2, so the subtraction
  // below cannot wrap. For "auth.users(id)", open is 10 and the size 14, which gives two
  // characters from position 11: "id".
  if (open == std::string_view::npos || !value.ends_with(")")) return false;
  std::string_view table = value.substr(0, open);
  const std::string_view column =
      value.substr(open + 1, value.size() - open - 2);
  std::string_view schema;
  // Splits at the first dot. In "a.b.c(id)" the table becomes "b.c", which IsName refuses for its
  // dot; a leading dot leaves an empty schema, refused as well.
  if (const size_t dot = table.find('.'); dot != std::string_view::npos) {
    schema = table.substr(0, dot);
    table.remove_prefix(dot + 1);
    if (!IsName(schema)) return false;
  }
  if (!IsName(table) || !IsName(column)) return false;
  // Stored only after all the parts have passed, so a failed parse leaves `refs` as it was.
  refs.Schema = std::string(schema);
  refs.Table = std::string(table);
  refs.Column = std::string(column);
  return true;
}

// What a column's modifiers say together: an action needs a foreign key,
// an identity column numbers itself and needs no default.
Status CheckCombination(const std::string& arg, const Column& column) {
  // Checked once all modifiers are read, so that "ondelete=cascade" may stand before its
  // references=.
  if (column.Refs.Table.empty()) {
    if (!column.Refs.OnDelete.empty()) {
      return ArgumentError("Column modifier ondelete= needs references=", arg);
    }
    if (!column.Refs.OnUpdate.empty()) {
      return ArgumentError("Column modifier onupdate= needs references=", arg);
    }
  }
  if (!column.Identity.empty() && !column.Default.empty()) {
    return ArgumentError(
        "An identity column numbers its rows itself and takes no default=",
        arg);
  }
  return Status::Ok();
}

}  // namespace

std::optional<ColumnSpecMatch> MatchColumnSpec(std::string_view text) {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, ColumnSpecPattern(),
                         std::regex_constants::match_continuous)) {
    return std::nullopt;
  }
  // The match starts at the beginning of `text`, so its length is also where the modifiers start:
  // "id:int:pk" matches 6 characters and leaves ":pk". The parts are copies and do not depend on
  // `text` afterwards.
  return ColumnSpecMatch{m[1].str(), m[2].str(), m[3].str(),
                         std::string(text.substr(m.length(0)))};
}

Status ApplyColumnModifiers(std::string_view modifiers, const std::string& arg,
                            Column& column) {
  constexpr std::string_view kDefault = "default=";
  // At the top of each round the text starts with the ":" of the next modifier. A caller must pass
  // it that way too, because the first character is dropped unseen.
  while (!modifiers.empty()) {
    modifiers.remove_prefix(1);  // the ":" before each modifier
    // Tested before the text is cut at the next colon, since the value may hold colons:
    // "default=12:30" gives "12:30". Nothing can follow it, so the combination check is made here
    // and the loop is left.
    if (modifiers.starts_with(kDefault)) {
      column.Default = std::string(modifiers.substr(kDefault.size()));
      if (column.Default.empty()) {
        return ArgumentError("Column modifier default= needs a value", arg);
      }
      return CheckCombination(arg, column);
    }
    // Without a further colon, find gives npos and the word is the whole rest. From
    // "notnull:unique" it takes "notnull" and leaves ":unique" for the next round.
    const std::string_view word = modifiers.substr(0, modifiers.find(':'));
    modifiers.remove_prefix(word.size());
    // Reached by a trailing colon, as in "id:int:", or by a doubled one.
    if (word.empty()) return ArgumentError("Empty column modifier", arg);
    if (word == "default") {
      return ArgumentError("Column modifier default= needs a value", arg);
    }
    if (const size_t eq = word.find('='); eq != std::string_view::npos) {
      const std::string name(word.substr(0, eq));
      const std::string_view value = word.substr(eq + 1);
      std::string* member = ValueOf(name, column);
      if (member == nullptr) {
        return ArgumentError("Unknown column modifier \"" + name + "=\"", arg);
      }
      // A member the caller had already filled counts as given, so `column` should come in with
      // its modifier members empty.
      if (!member->empty()) {
        return ArgumentError("Column modifier \"" + name + "=\" given twice",
                             arg);
      }
      if (name == "references") {
        if (!ParseReference(value, column.Refs)) {
          return ArgumentError(
              "Column modifier references= needs TABLE(COLUMN) or "
              "SCHEMA.TABLE(COLUMN), names of letters, digits, _ and $",
              arg);
        }
        continue;
      }
      // An empty action must not be stored, because empty means "not given" to the checks above
      // and in CheckCombination.
      if (value.empty() || !IsReferentialAction(value)) {
        return ArgumentError("Column modifier " + name + "= takes cascade, " +
                                 "restrict, setnull or noaction, not \"" +
                                 std::string(value) + "\"",
                             arg);
      }
      *member = std::string(value);
      continue;
    }
    std::string* flag = FlagOf(word, column);
    if (flag == nullptr) {
      return ArgumentError(
          "Unknown column modifier \"" + std::string(word) + "\"", arg);
    }
    if (!flag->empty()) {
      return ArgumentError(
          "Column modifier \"" + std::string(word) + "\" given twice", arg);
    }
    *flag = "true";
  }
  return CheckCombination(arg, column);
}

// An argument of nothing but commas and blanks becomes empty; commas and blanks inside the text
// stay.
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
      // The upper-case form serves the lookups only; the column keeps the type as it was typed.
      const std::string type = AsciiUpperCase(spec->type);
      if (!catalogue.IsAcceptedAnywhere(type)) {
        return ArgumentError("May be wrong datatype provided", arg);
      }
      // A comma in the size is what tells a scale: "(12,2)" is checked here, "(30)" is not.
      if (spec->size.find(',') != std::string::npos &&
          !catalogue.TakesScale(type, db_type)) {
        return ArgumentError("Type \"" + spec->type + "\" takes no scale on " +
                                 std::string(DisplayName(catalogue, db_type)),
                             arg);
      }
      Column column{spec->field, spec->type + spec->size};
      QF_RETURN_IF_ERROR(ApplyColumnModifiers(spec->modifiers, arg, column));
      // Has to follow ApplyColumnModifiers, which is what sets Identity.
      if (!column.Identity.empty() && !IsIntegerType(type)) {
        return ArgumentError(
            "Column modifier identity needs an integer type "
            "(int, integer, smallint, bigint, ...)",
            arg);
      }
      refinedColumns.push_back(std::move(column));
      continue;
    }
    lessData = true;
    if (strict) {
      return ArgumentError("Either fieldname or datatype provided is wrong",
                           arg);
    }
    // An argument trimmed to nothing also lands here and gives a column with an empty name, so the
    // result keeps one entry per argument.
    refinedColumns.push_back({arg, ""});
  }
  if (lessData) {
    console.LogStatus(Label::kInfo,
                      "Down Migration might not work due to less data");
  }
  return refinedColumns;
}

}  // namespace quillfen
