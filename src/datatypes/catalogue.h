// The column types each database accepts and their canonical spellings.
// One const Catalogue is built at start-up and passed by reference.
#ifndef QUILLFEN_DATATYPES_CATALOGUE_H_
#define QUILLFEN_DATATYPES_CATALOGUE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/db_type.h"

namespace quillfen {

// Accepted name (upper case) and its canonical type. Equal when the name is
// canonical itself, otherwise the name is an alias. `takes_scale`: the
// database accepts the type with a precision and a scale, "(12,2)".
struct TypeEntry {
  std::string name;
  std::string canonical;
  bool takes_scale = false;
};

// Entries in the order they were inserted; names are unique.
class TypeTable {
 public:
  explicit TypeTable(std::vector<TypeEntry> entries);
  const std::vector<TypeEntry>& entries() const { return entries_; }
  // The canonical type of an upper-case name, or nullptr when unknown.
  const std::string* Find(std::string_view upper_name) const;
  // The entry of an upper-case name, or nullptr when unknown.
  const TypeEntry* Entry(std::string_view upper_name) const;
  size_t size() const { return entries_.size(); }

 private:
  std::vector<TypeEntry> entries_;
};

struct RegisteredTable {
  std::string display_name;  // "MySQL", "PostgreSQL", "SQLite3"
  const TypeTable* table;
};

// True for the integer types an identity column may have, given upper-case
// (INT, INTEGER, SMALLINT, BIGINT, TINYINT, MEDIUMINT, INT2, INT4, INT8).
bool IsIntegerType(std::string_view upper_type);

class Catalogue {
 public:
  Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  const TypeTable& MySQLSupportedDataTypes() const { return mysql_; }
  const TypeTable& PostgreSQLSupportedDataTypes() const { return postgres_; }
  const TypeTable& SQLite3SupportedDataTypes() const { return sqlite_; }
  // The table of the database a DbType names.
  const TypeTable& TableOf(DbType db_type) const;
  // "MySQL", then "PostgreSQL", then "SQLite3".
  const std::vector<RegisteredTable>& ListSuppDataTypes() const {
    return registry_;
  }
  // True when the upper-case name is a key of any registered table.
  bool IsAcceptedAnywhere(std::string_view upper_name) const;
  // Whether the upper-case name takes a precision and a scale: as the table
  // of `db_type` says when it holds the name, otherwise as any table that
  // holds it says (a type the database does not know fails when it is
  // translated, not here).
  bool TakesScale(std::string_view upper_name, DbType db_type) const;

 private:
  TypeTable mysql_;
  TypeTable postgres_;
  TypeTable sqlite_;
  std::vector<RegisteredTable> registry_;
};

}  // namespace quillfen

#endif  // QUILLFEN_DATATYPES_CATALOGUE_H_
