#include "sql/check_expression.h"

#include <string>

namespace quillfen::sql {
namespace {

Status Refused(std::string_view expression, const std::string& why) {
  return Status(ErrorKind::kFile, "the check expression \"" +
                                      std::string(expression) + "\" " + why +
                                      ": it must be one expression");
}

}  // namespace

Status CheckExpression(std::string_view expression) {
  if (expression.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Refused(expression, "is empty");
  }
  // MySQL reads a backslash as an escape inside quotes, PostgreSQL does
  // not: the two would see the quotes end in different places.
  if (expression.find('\\') != std::string_view::npos) {
    return Refused(expression, "holds a backslash");
  }
  int depth = 0;
  for (size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    const char next = i + 1 < expression.size() ? expression[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`') {
      // A doubled quote inside stands for one and keeps the text open.
      size_t j = i + 1;
      for (;; j += 2) {
        j = expression.find(c, j);
        if (j == std::string_view::npos) {
          return Refused(expression, "has a quote that does not close");
        }
        if (j + 1 >= expression.size() || expression[j + 1] != c) break;
      }
      i = j;
    } else if (c == ';') {
      return Refused(expression, "holds \";\" outside quotes");
    } else if ((c == '-' && next == '-') || (c == '/' && next == '*') ||
               c == '#') {
      return Refused(expression, "holds a comment");
    } else if (c == '$') {
      // PostgreSQL quotes text between $$ (or $tag$) too.
      return Refused(expression, "holds \"$\" outside quotes");
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth < 0) {
      return Refused(expression, "closes a bracket it did not open");
    }
  }
  if (depth != 0) return Refused(expression, "leaves a bracket open");
  return Status::Ok();
}

}  // namespace quillfen::sql
