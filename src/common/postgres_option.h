// A PostgreSQL connection option as libpq names it, beyond those the
// settings have fields for.
#ifndef QUILLFEN_COMMON_POSTGRES_OPTION_H_
#define QUILLFEN_COMMON_POSTGRES_OPTION_H_

#include <string>

namespace quillfen {

struct PostgresOption {
  std::string keyword;  // libpq's: "application_name", "options", ...
  std::string value;
  bool operator==(const PostgresOption&) const = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_POSTGRES_OPTION_H_
