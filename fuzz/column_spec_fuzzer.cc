// Column arguments (generator/column_spec.h): the first byte picks strict
// (odd) or lenient parsing, the rest is the arguments split at NUL bytes.
// The pattern match, the trimming and the column list are checked against
// models written from the header's contract.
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

// ^([A-Za-z_0-9$]{2,15}):([A-Za-z]{2,15}([0-9]){0,2})(\(\d+\)){0,1}$ read
// left to right: no part can take a byte of the part after it.
std::optional<ColumnSpecMatch> ModelMatch(std::string_view s) {
  const std::size_t field = Run(s, IsFieldChar);
  if (field < 2 || field > 15 || field == s.size() || s[field] != ':') {
    return std::nullopt;
  }
  std::string_view rest = s.substr(field + 1);
  const std::size_t letters = Run(rest, IsLetter);
  if (letters < 2 || letters > 15) return std::nullopt;
  const std::size_t digits = Run(rest.substr(letters), IsDigit);
  if (digits > 2) return std::nullopt;
  std::string_view size = rest.substr(letters + digits);
  if (!size.empty()) {
    const std::size_t inside = Run(size.substr(1), IsDigit);
    if (size.front() != '(' || inside == 0 || size.size() != inside + 2 ||
        size.back() != ')') {
      return std::nullopt;
    }
  }
  return ColumnSpecMatch{std::string(s.substr(0, field)),
                         std::string(rest.substr(0, letters + digits)),
                         std::string(size)};
}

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

bool AcceptedSomewhere(const Catalogue& catalogue, const std::string& type) {
  for (const RegisteredTable& t : catalogue.ListSuppDataTypes()) {
    if (t.table->Find(Upper(type)) != nullptr) return true;
  }
  return false;
}

void CheckArgument(const std::string& arg) {
  std::string trimmed = arg;
  TrimColumnArgument(trimmed);
  FUZZ_CHECK(trimmed == ModelTrim(arg));

  const std::optional<ColumnSpecMatch> got = MatchColumnSpec(arg);
  const std::optional<ColumnSpecMatch> want = ModelMatch(arg);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (got) {
    FUZZ_CHECK(got->field == want->field);
    FUZZ_CHECK(got->type == want->type);
    FUZZ_CHECK(got->size == want->size);
  }
}

// What fieldAndDataType must give: the columns, or the failing argument's
// message and index.
struct Expected {
  std::vector<Column> columns;
  std::string error;
  std::size_t failed_at = 0;
  bool less_data = false;
};

Expected Model(const std::vector<std::string>& args, bool strict,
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
      e.columns.push_back({m->field, m->type + m->size});
      continue;
    }
    e.less_data = true;
    if (strict) {
      e.error =
          "Either fieldname or datatype provided is wrong : \"" + arg + "\".";
      return e;
    }
    e.columns.push_back({arg, ""});
  }
  return e;
}

void CheckColumnList(const std::vector<std::string>& args, bool strict) {
  static const Catalogue catalogue;
  const Expected want = Model(args, strict, catalogue);
  std::vector<std::string> field_array = args;
  testing::CapturedConsole captured;
  Result<std::vector<Column>> got = fieldAndDataType(
      field_array, strict ? kStrictColumnParts : kLenientColumnParts, catalogue,
      captured.console());
  FUZZ_CHECK(captured.out().empty());
  if (!want.error.empty()) {
    FUZZ_CHECK(!got.ok());
    FUZZ_CHECK(got.status().kind() == ErrorKind::kBadColumn);
    FUZZ_CHECK(got.status().message() == want.error);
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
  if (size == 0) return 0;
  const bool strict = (data[0] & 1) != 0;
  const std::vector<std::string> args =
      fuzz::SplitAtNul(fuzz::AsText(data + 1, size - 1), 16);
  for (const std::string& arg : args) fuzz::CheckArgument(arg);
  fuzz::CheckColumnList(args, strict);
  return 0;
}
