/*
 * Looks up a database's name limit, measures a name in that limit's unit and, if it is too long,
 * builds the message refusing it.
 */
#include "sql/name_limit.h"

#include <string>

namespace quillfen::sql {

std::optional<NameLimit> NameLimitOf(DbType db_type) {
  const DbFacts& db = FactsOf(db_type);
  // Zero stands for no limit; taken as a number it would refuse every non-empty name.
  if (db.name_limit == 0) return std::nullopt;
  return NameLimit{db.name_limit, db.name_limit_in_bytes};
}

std::size_t NameLength(std::string_view name, const NameLimit& limit) {
  if (limit.in_bytes) return name.size();
  std::size_t characters = 0;
  // UTF-8 continuation bytes are 10xxxxxx. For C3 A9, C3 & C0 is C0 and counts, A9 & C0 is 80 and
  // does not: one character.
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
  const DbFacts& db = FactsOf(db_type);
  return Status(
      ErrorKind::kFile,
      "the " + std::string(what) + " name \"" + std::string(name) + "\" is " +
          std::to_string(length) + unit + " long; " +
          std::string(db.display_name) + " allows at most " +
          std::to_string(limit->most) + unit + " in a name" +
          (db.cuts_long_names ? " (it would cut a longer one short)" : ""));
}

}  // namespace quillfen::sql
