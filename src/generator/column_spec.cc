#include "generator/column_spec.h"

#include <algorithm>
#include <regex>

namespace quillfen {
namespace {

const std::regex& ColumnSpecPattern() {
  // std::regex_match anchors at both ends; [0-9] keeps the size ASCII.
  static const std::regex pattern(
      R"(([A-Za-z_0-9$]{2,15}):([A-Za-z]{2,15}([0-9]){0,2})(\([0-9]+\)){0,1})");
  return pattern;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Status ArgumentError(const char* what, const std::string& arg) {
  return Status(ErrorKind::kBadColumn,
                std::string(what) + " : \"" + arg + "\".");
}

}  // namespace

std::optional<ColumnSpecMatch> MatchColumnSpec(std::string_view text) {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, ColumnSpecPattern())) {
    return std::nullopt;
  }
  return ColumnSpecMatch{m[1].str(), m[2].str(), m[4].str()};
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
    Console& console) {
  const bool strict = std::find(valArray.begin(), valArray.end(),
                                "fieldname") != valArray.end();
  bool lessData = false;
  std::vector<Column> refinedColumns;
  refinedColumns.reserve(fieldArray.size());
  for (std::string& arg : fieldArray) {
    TrimColumnArgument(arg);
    if (std::optional<ColumnSpecMatch> spec = MatchColumnSpec(arg)) {
      if (!catalogue.IsAcceptedAnywhere(Upper(spec->type))) {
        return ArgumentError("May be wrong datatype provided", arg);
      }
      refinedColumns.push_back({spec->field, spec->type + spec->size});
      continue;
    }
    lessData = true;
    if (strict) {
      return ArgumentError("Either fieldname or datatype provided is wrong",
                           arg);
    }
    refinedColumns.push_back({arg, ""});
  }
  if (lessData) {
    console.LogStatus(Label::kInfo,
                      "Down Migration might not work due to less data");
  }
  return refinedColumns;
}

}  // namespace quillfen
