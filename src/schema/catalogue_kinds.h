// The catalogue queries and model builders of each database kind, which
// catalogue.cc picks from. Contracts as ReadCatalogue and BuildSchema.
#ifndef QUILLFEN_SCHEMA_CATALOGUE_KINDS_H_
#define QUILLFEN_SCHEMA_CATALOGUE_KINDS_H_

#include <string>
#include <string_view>

#include "common/status.h"
#include "dbclient/connection.h"
#include "schema/catalogue.h"
#include "schema/schema.h"

namespace quillfen::schema {

Result<CatalogueRows> ReadPostgresCatalogue(Connection& db);
Result<CatalogueRows> ReadMySqlCatalogue(Connection& db);
Result<CatalogueRows> ReadSqliteCatalogue(Connection& db);

Schema BuildPostgresSchema(const CatalogueRows& rows, const LeftOut& left_out);
Schema BuildMySqlSchema(const CatalogueRows& rows, const LeftOut& left_out);
Schema BuildSqliteSchema(const CatalogueRows& rows, const LeftOut& left_out);

// For the builders: a "N" / "V..." value is NULL.
inline bool IsNull(std::string_view encoded) {
  return encoded.empty() || encoded[0] != 'V';
}
// The value of a "V..." text ("" for NULL).
inline std::string ValueOf(std::string_view encoded) {
  return IsNull(encoded) ? std::string() : std::string(encoded.substr(1));
}
// The field of a row, "" when the row is shorter.
inline const std::string& Field(const std::vector<std::string>& row,
                                std::size_t i) {
  static const std::string kNone;
  return i < row.size() ? row[i] : kNone;
}

// The digits of `text` as a number (positions, lengths); 0 for none.
inline long Number(std::string_view text) {
  long n = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9' && n < 100000000) n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace quillfen::schema

#endif  // QUILLFEN_SCHEMA_CATALOGUE_KINDS_H_
