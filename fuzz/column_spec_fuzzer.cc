// Column arguments (generator/column_spec.h): the first byte picks strict
// (odd) or lenient parsing and, in its next two bits, the configured
// database; the rest is the arguments split at NUL bytes. The pattern
// match, the modifiers, the trimming and the column list are checked
// against models written from the header's contract.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "datatypes/catalogue.h"
#include "fuzz/fuzz_check.h"
#include "generator/column_spec.h"
#include "testing/captured_console.h"

namespace quillfen::fuzz {
namespace {

// Runs each input through the column parser and through a second reading of the same rules written
// here, and stops at the first difference. CheckArgument compares trimming, matching and modifiers
// for one argument at a time; CheckColumnList compares fieldAndDataType over the whole list,
// including what it leaves in the caller's array and prints. Model chains ModelTrim, ModelMatch,
// the catalogue lookups and ModelModifiers to get the expected columns or the first error. Error
// texts are compared byte for byte, so a reworded message must change in the parser and here
// together.
bool IsBlankOrComma(char c) { return c == ' ' || c == ','; }
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsFieldChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '$';
}

// Length of the run at the start of `s` of bytes for which `is` holds.
template <typename Is>
std::size_t Run(std::string_view s, Is is) {
  std::size_t n = 0;
  while (n < s.size() && is(s[n])) ++n;
  return n;
}

// ([A-Za-z_0-9$]{1,63}):([A-Za-z]{2,15}[0-9]{0,2})(\([0-9]+(,[0-9]+)?\))?
// followed by the end or ":", read left to right: no part can take a byte
// of the part after it.
std::optional<ColumnSpecMatch> ModelMatch(std::string_view s) {
  const std::size_t field = Run(s, IsFieldChar);
  // Run counts the whole run, so 64 field characters are no match rather than a match on the first
  // 63. The end of the text is tested before s[field] is read.
  if (field < 1 || field > 63 || field == s.size() || s[field] != ':') {
    return std::nullopt;
  }
  std::string_view rest = s.substr(field + 1);
  const std::size_t letters = Run(rest, IsLetter);
  if (letters < 2 || letters > 15) return std::nullopt;
  const std::size_t digits = Run(rest.substr(letters), IsDigit);
  // As with the field, a longer run fails outright: "f:int123" has three digits and is no match.
  if (digits > 2) return std::nullopt;
  const std::size_t type = letters + digits;
  std::size_t size = 0;
  // For "f:decimal(10,2):notnull", type is 7 and inside starts at "10,2)". n goes from 2 to 2 + 1
  // + 1 = 4, where the ")" stands, and size becomes 6, the length of "(10,2)".
  if (type < rest.size() && rest[type] == '(') {
    std::string_view inside = rest.substr(type + 1);
    std::size_t n = Run(inside, IsDigit);
    if (n == 0) return std::nullopt;
    if (n < inside.size() && inside[n] == ',') {
      const std::size_t scale = Run(inside.substr(n + 1), IsDigit);
      if (scale == 0) return std::nullopt;
      n += 1 + scale;
    }
    if (n == inside.size() || inside[n] != ')') return std::nullopt;
    size = n + 2;
  }
  std::string_view after = rest.substr(type + size);
  // The text kept as modifiers still has its leading ":", which ModelModifiers relies on.
  if (!after.empty() && after.front() != ':') return std::nullopt;
  return ColumnSpecMatch{
      std::string(s.substr(0, field)), std::string(rest.substr(0, type)),
      std::string(rest.substr(type, size)), std::string(after)};
}

// The members the modifiers set, or the error text before " : \"<arg>\".".
struct Modifiers {
  // An empty string means the modifier was not given, and a flag that was given holds "true". The
  // check for repeated words depends on this.
  std::string not_null, unique, primary_key, default_value, identity;
  References refs;
  std::string error;
};

bool IsName(std::string_view s) {
  return !s.empty() && s.size() <= 63 && Run(s, IsFieldChar) == s.size();
}

// [SCHEMA.]TABLE(COLUMN), each a name.
bool ModelReference(std::string_view v, References& refs) {
  const std::size_t open = v.find('(');
  // With the last byte known to be ")", the "(" stands at least one byte before it, so the length
  // v.size() - open - 2 below cannot wrap. For "app.users(id)" it is 13 - 9 - 2 = 2.
  if (open == std::string_view::npos || v.empty() || v.back() != ')') {
    return false;
  }
  std::string_view table = v.substr(0, open);
  std::string_view column = v.substr(open + 1, v.size() - open - 2);
  std::string_view schema;
  // The split is at the first dot. A second one stays in the table part and fails IsName, so
  // "a.b.c(id)" is refused.
  const std::size_t dot = table.find('.');
  if (dot != std::string_view::npos) {
    schema = table.substr(0, dot);
    table = table.substr(dot + 1);
    if (!IsName(schema)) return false;
  }
  if (!IsName(table) || !IsName(column)) return false;
  // refs is written once every part has passed, so a refused reference leaves it as it was.
  refs.Schema = std::string(schema);
  refs.Table = std::string(table);
  refs.Column = std::string(column);
  return true;
}

// What the modifiers say together, once each is read.
void ModelCombination(Modifiers& m) {
  // An empty Table means no references= was read, as ModelReference takes no empty table name.
  // Running after all the words makes their order irrelevant: "ondelete=cascade:references=t(id)"
  // is accepted.
  if (m.refs.Table.empty() && !m.refs.OnDelete.empty()) {
    m.error = "Column modifier ondelete= needs references=";
  } else if (m.refs.Table.empty() && !m.refs.OnUpdate.empty()) {
    m.error = "Column modifier onupdate= needs references=";
  } else if (!m.identity.empty() && !m.default_value.empty()) {
    m.error =
        "An identity column numbers its rows itself and takes no default=";
  }
}

// Words split at every ":" up to a word that begins "default=", which takes
// the rest of the text.
Modifiers ModelModifiers(std::string_view text) {
  Modifiers m;
  std::vector<std::string_view> words;
  while (!text.empty()) {
    // Each pass starts on a ":", since the step at the end of the loop stops in front of the next
    // one. ":notnull:default=a:b" gives "notnull" and "default=a:b", while ":pk:" gives "pk" and
    // an empty word, which is reported below.
    text.remove_prefix(1);
    if (text.substr(0, 8) == "default=") {
      words.push_back(text);
      break;
    }
    const std::size_t colon = text.find(':');
    words.push_back(text.substr(0, colon));
    text.remove_prefix(colon == std::string_view::npos ? text.size() : colon);
  }
  for (std::string_view w : words) {
    // A word that is none of the four flags leaves this null, which becomes the unknown modifier
    // error unless a branch before it takes the word.
    std::string* flag = w == "notnull"    ? &m.not_null
                        : w == "unique"   ? &m.unique
                        : w == "pk"       ? &m.primary_key
                        : w == "identity" ? &m.identity
                                          : nullptr;
    const std::size_t eq = w.find('=');
    if (w.substr(0, 8) != "default=" && w != "default" &&
        eq != std::string_view::npos) {
      const std::string name(w.substr(0, eq));
      const std::string_view value = w.substr(eq + 1);
      std::string* member = name == "references" ? &m.refs.Table
                            : name == "ondelete" ? &m.refs.OnDelete
                            : name == "onupdate" ? &m.refs.OnUpdate
                                                 : nullptr;
      // The repeat is tested before the value is looked at, so "ondelete=cascade:ondelete=x"
      // reports "given twice", not the bad value.
      if (member == nullptr) {
        m.error = "Unknown column modifier \"" + name + "=\"";
      } else if (!member->empty()) {
        m.error = "Column modifier \"" + name + "=\" given twice";
      } else if (name == "references") {
        if (!ModelReference(value, m.refs)) {
          m.error =
              "Column modifier references= needs TABLE(COLUMN) or "
              "SCHEMA.TABLE(COLUMN), names of letters, digits, _ and $";
        }
      } else if (value == "cascade" || value == "restrict" ||
                 value == "setnull" || value == "noaction") {
        *member = std::string(value);
      } else {
        m.error = "Column modifier " + name +
                  "= takes cascade, restrict, setnull or noaction, not \"" +
                  std::string(value) + "\"";
      }
      // The first faulty word decides the message, and the words after it are not read.
      if (!m.error.empty()) return m;
      continue;
    }
    // No repeat check is needed here: the first "default=" takes the rest of the text, so a second
    // one is part of its value.
    if (w.substr(0, 8) == "default=") {
      m.default_value = std::string(w.substr(8));
      if (m.default_value.empty()) {
        m.error = "Column modifier default= needs a value";
      }
    } else if (w.empty()) {
      m.error = "Empty column modifier";
    } else if (w == "default") {
      m.error = "Column modifier default= needs a value";
    } else if (flag == nullptr) {
      m.error = "Unknown column modifier \"" + std::string(w) + "\"";
    } else if (!flag->empty()) {
      m.error = "Column modifier \"" + std::string(w) + "\" given twice";
    } else {
      *flag = "true";
    }
    if (!m.error.empty()) return m;
  }
  // Reached when every word was good by itself, so a fault in a single word is reported ahead of a
  // bad combination.
  ModelCombination(m);
  return m;
}

// Blanks and commas inside the text stay: " ,a b, " becomes "a b". A text of nothing else becomes
// empty.
std::string ModelTrim(std::string_view s) {
  while (!s.empty() && IsBlankOrComma(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrComma(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The configured database plays no part: a type known to any one table is accepted.
bool AcceptedSomewhere(const Catalogue& catalogue, const std::string& type) {
  for (const RegisteredTable& t : catalogue.ListSuppDataTypes()) {
    if (t.table->Find(Upper(type)) != nullptr) return true;
  }
  return false;
}

// The display name and table of the database `db`.
const RegisteredTable& Registered(const Catalogue& catalogue, DbType db) {
  // The indexes assume that the catalogue lists MySQL first, PostgreSQL second and SQLite third. A
  // change of that order must be made here too.
  const std::size_t i = db == DbType::kMySQL      ? 0
                        : db == DbType::kPostgres ? 1
                                                  : 2;
  return catalogue.ListSuppDataTypes()[i];
}

// A scale is taken where the configured database's table says so, and for a
// name that table lacks, where any table holding it says so.
bool TakesScale(const Catalogue& catalogue, const std::string& type,
                DbType db) {
  const std::string name = Upper(type);
  for (const TypeEntry& e : Registered(catalogue, db).table->entries()) {
    // The first entry of that name settles it, so a type the configured database holds without a
    // scale is not rescued by another database's table.
    if (e.name == name) return e.takes_scale;
  }
  for (const RegisteredTable& t : catalogue.ListSuppDataTypes()) {
    for (const TypeEntry& e : t.table->entries()) {
      if (e.name == name && e.takes_scale) return true;
    }
  }
  return false;
}

void CheckArgument(const std::string& arg) {
  std::string trimmed = arg;
  TrimColumnArgument(trimmed);
  FUZZ_CHECK(trimmed == ModelTrim(arg));

  // The match gets the untrimmed argument, so stray blanks and commas reach the pattern as well.
  const std::optional<ColumnSpecMatch> got = MatchColumnSpec(arg);
  const std::optional<ColumnSpecMatch> want = ModelMatch(arg);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (got) {
    FUZZ_CHECK(got->field == want->field);
    FUZZ_CHECK(got->type == want->type);
    FUZZ_CHECK(got->size == want->size);
    FUZZ_CHECK(got->modifiers == want->modifiers);

    // The name and type are placeholders; the checks below look at the members that modifiers set.
    Column column{"f", "t"};
    const Status s = ApplyColumnModifiers(got->modifiers, arg, column);
    const Modifiers m = ModelModifiers(want->modifiers);
    FUZZ_CHECK(s.ok() == m.error.empty());
    if (!s.ok()) {
      FUZZ_CHECK(s.kind() == ErrorKind::kBadColumn);
      FUZZ_CHECK(s.message() == m.error + " : \"" + arg + "\".");
    } else {
      FUZZ_CHECK(column.NotNull == m.not_null);
      FUZZ_CHECK(column.Unique == m.unique);
      FUZZ_CHECK(column.PrimaryKey == m.primary_key);
      FUZZ_CHECK(column.Default == m.default_value);
      FUZZ_CHECK(column.Identity == m.identity);
      FUZZ_CHECK(column.Refs == m.refs);
    }
  }
}

// What fieldAndDataType must give: the columns, or the failing argument's
// message and index.
struct Expected {
  std::vector<Column> columns;
  std::string error;
  // Index of the last argument read. It is used when error is set, to tell which arguments were
  // trimmed.
  std::size_t failed_at = 0;
  bool less_data = false;
};

// The order of the checks decides which message wins: unknown type, scale, modifiers, then
// identity on a type that is not an integer. "id:text:identity:identity" therefore reports the
// repeat, not the type.
Expected Model(const std::vector<std::string>& args, bool strict, DbType db,
               const Catalogue& catalogue) {
  Expected e;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg = ModelTrim(args[i]);
    e.failed_at = i;
    if (std::optional<ColumnSpecMatch> m = ModelMatch(arg)) {
      if (!AcceptedSomewhere(catalogue, m->type)) {
        e.error = "May be wrong datatype provided : \"" + arg + "\".";
        return e;
      }
      // The comma tells a scale from a plain size: "(10,2)" is checked here, "(10)" is not.
      if (m->size.find(',') != std::string::npos &&
          !TakesScale(catalogue, m->type, db)) {
        e.error = "Type \"" + m->type + "\" takes no scale on " +
                  Registered(catalogue, db).display_name + " : \"" + arg +
                  "\".";
        return e;
      }
      const Modifiers mods = ModelModifiers(m->modifiers);
      if (!mods.error.empty()) {
        e.error = mods.error + " : \"" + arg + "\".";
        return e;
      }
      if (!mods.identity.empty() && !IsIntegerType(Upper(m->type))) {
        e.error =
            "Column modifier identity needs an integer type (int, integer, "
            "smallint, bigint, ...) : \"" +
            arg + "\".";
        return e;
      }
      e.columns.push_back({m->field, m->type + m->size, mods.not_null,
                           mods.unique, mods.primary_key, mods.default_value,
                           mods.identity, mods.refs});
      continue;
    }
    e.less_data = true;
    if (strict) {
      e.error =
          "Either fieldname or datatype provided is wrong : \"" + arg + "\".";
      return e;
    }
    // Lenient parsing keeps the whole trimmed text as the name with an empty type, even when it is
    // empty or holds a ":".
    e.columns.push_back({arg, ""});
  }
  return e;
}

void CheckColumnList(const std::vector<std::string>& args, bool strict,
                     DbType db) {
  // Built once and shared by all inputs.
  static const Catalogue catalogue;
  const Expected want = Model(args, strict, db, catalogue);
  // A copy, because fieldAndDataType trims its array in place and args must stay as the reference
  // for the checks below.
  std::vector<std::string> field_array = args;
  testing::CapturedConsole captured;
  Result<std::vector<Column>> got = fieldAndDataType(
      field_array, strict ? kStrictColumnParts : kLenientColumnParts, catalogue,
      db, captured.console());
  FUZZ_CHECK(captured.out().empty());
  if (!want.error.empty()) {
    FUZZ_CHECK(!got.ok());
    FUZZ_CHECK(got.status().kind() == ErrorKind::kBadColumn);
    FUZZ_CHECK(got.status().message() == want.error);
    // A failed list prints no notice, even if an earlier argument lacked its type.
    FUZZ_CHECK(captured.err().empty());
    // Trimmed up to the failing argument, untouched after it.
    for (std::size_t i = 0; i < args.size(); ++i) {
      FUZZ_CHECK(field_array[i] ==
                 (i <= want.failed_at ? ModelTrim(args[i]) : args[i]));
    }
    return;
  }
  FUZZ_CHECK(got.ok());
  FUZZ_CHECK(*got == want.columns);
  for (std::size_t i = 0; i < args.size(); ++i) {
    FUZZ_CHECK(field_array[i] == ModelTrim(args[i]));
  }
  // One line is expected however many arguments lacked a type. Its stamp comes from the captured
  // clock, so the text can be compared exactly.
  const std::string info =
      LogStamp(captured.clock().Now()) + " " +
      Framed(Label::kInfo, "Down Migration might not work due to less data") +
      "\n";
  FUZZ_CHECK(captured.err() == (want.less_data ? info : ""));
}

}  // namespace
}  // namespace quillfen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  // Without a first byte there is nothing to choose the mode from, and size - 1 below would wrap.
  if (size == 0) return 0;
  const bool strict = (data[0] & 1) != 0;
  // A first byte of 0x33 is odd, so strict, and 0x33 & 6 is 2, so PostgreSQL. Both 0 and 6 fall
  // through to MySQL.
  const DbType db = (data[0] & 6) == 2   ? DbType::kPostgres
                    : (data[0] & 6) == 4 ? DbType::kSQLite
                                         : DbType::kMySQL;
  const std::vector<std::string> args =
      fuzz::SplitAtNul(fuzz::AsText(data + 1, size - 1), 16);
  // Single arguments go first, so a fault in one step shows up there before the whole list is
  // compared.
  for (const std::string& arg : args) fuzz::CheckArgument(arg);
  fuzz::CheckColumnList(args, strict, db);
  return 0;
}
