#include "sql/name_limit.h"

#include <string>

namespace quillfen::sql {

std::optional<NameLimit> NameLimitOf(DbType db_type) {
  switch (db_type) {
    case DbType::kPostgres:
      return NameLimit{63, true};  // NAMEDATALEN - 1
    case DbType::kMySQL:
      return NameLimit{64, false};
    case DbType::kSQLite:
      break;
  }
  return std::nullopt;
}

std::size_t NameLength(std::string_view name, const NameLimit& limit) {
  if (limit.in_bytes) return name.size();
  std::size_t characters = 0;
  for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
  return characters;
}

Status CheckNameLength(DbType db_type, std::string_view what,
                       std::string_view name) {
  const std::optional<NameLimit> limit = NameLimitOf(db_type);
  if (!limit) return Status::Ok();
  const std::size_t length = NameLength(name, *limit);
  if (length <= limit->most) return Status::Ok();
  const char* unit = limit->in_bytes ? " bytes" : " characters";
  const bool postgres = db_type == DbType::kPostgres;
  return Status(ErrorKind::kFile,
                "the " + std::string(what) + " name \"" + std::string(name) +
                    "\" is " + std::to_string(length) + unit + " long; " +
                    (postgres ? "PostgreSQL" : "MySQL") + " allows at most " +
                    std::to_string(limit->most) + unit + " in a name" +
                    (postgres ? " (it would cut a longer one short)" : ""));
}

}  // namespace quillfen::sql
