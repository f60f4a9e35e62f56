// Check constraints take their condition as SQL text; these are the rules
// that keep that text one expression inside the CHECK's brackets.
#ifndef QUILLFEN_SQL_CHECK_EXPRESSION_H_
#define QUILLFEN_SQL_CHECK_EXPRESSION_H_

#include <string_view>

#include "common/status.h"

namespace quillfen::sql {

// OK when `expression` can stand between "CHECK (" and ")" as one
// expression: it is not blank, holds no backslash, its quotes ('...',
// "...", `...`, a doubled quote inside standing for one) close, and outside
// them it holds no ";", no comment ("--", "/*", "#"), no "$" (PostgreSQL's
// dollar quotes) and no bracket that closes one it did not open, and it
// closes every bracket it opens. Each database then reads the quotes where
// this reads them, so the text cannot end the CHECK early.
// Otherwise kFile, e.g.
//   the check expression "a > 0); DROP TABLE t; --" holds ";" outside
//   quotes: it must be one expression
Status CheckExpression(std::string_view expression);

}  // namespace quillfen::sql

#endif  // QUILLFEN_SQL_CHECK_EXPRESSION_H_
