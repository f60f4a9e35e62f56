// The model of MySQL's and MariaDB's catalogue rows (mysql_catalogue.cc),
// written as their own CREATE TABLE would have it: the column types as
// COLUMN_TYPE spells them, a collation only where it is not the table's,
// defaults as MariaDB keeps them (SQL expressions) or, on MySQL, made into
// SQL from the raw value.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ascii.h"
#include "schema/catalogue_kinds.h"
#include "schema/view_text.h"
#include "sql/quoting.h"

namespace quillfen::schema {
namespace {

// Catalogue names arrive bare, so each one that goes into a definition passes through here for its
// backticks.
std::string Name(std::string_view name) { return sql::Quoted(name, "`"); }

// Both sides are lowered first, so the letter case a server uses in extra or in a default makes no
// difference.
bool Contains(std::string_view text, std::string_view piece) {
  return AsciiLowerCase(text).find(AsciiLowerCase(piece)) != std::string::npos;
}

// Compares by prefix because COLUMN_TYPE carries more than the type's name: "int(11)" and
// "decimal(10,2) unsigned" both count as numeric.
bool NumericType(std::string_view type) {
  static constexpr std::string_view kNumeric[] = {
      "tinyint", "smallint", "mediumint", "int",  "bigint", "decimal",
      "numeric", "float",    "double",    "real", "bit",    "year"};
  const std::string lower = AsciiLowerCase(type);
  for (std::string_view n : kNumeric) {
    if (lower.starts_with(n)) return true;
  }
  return false;
}

// MySQL keeps a literal default as its bare value and marks an expression
// DEFAULT_GENERATED; MariaDB keeps every default as SQL.
std::string DefaultClause(const std::string& value, const std::string& type,
                          const std::string& extra, bool mariadb) {
  if (mariadb) return " DEFAULT " + value;
  // An expression needs parentheses, as in DEFAULT (concat(_utf8mb4'a')), while CURRENT_TIMESTAMP
  // is written bare. This test precedes the type test, so an expression on a numeric column is not
  // taken for a number.
  if (Contains(extra, "DEFAULT_GENERATED")) {
    if (Contains(value, "current_timestamp")) return " DEFAULT " + value;
    return " DEFAULT (" + value + ")";
  }
  // A raw 0 on an int column can stand as it is; a raw x on a varchar column has lost its quotes
  // and gets them back as 'x', with quotes and backslashes inside it escaped.
  if (NumericType(type)) return " DEFAULT " + value;
  return " DEFAULT " + sql::Literal(value, true);
}

// table, column, type, nullable, default, extra, generation, collation
std::string ColumnDefinition(const std::vector<std::string>& row,
                             const std::string& table_collation, bool mariadb) {
  const std::string& type = Field(row, 2);
  const std::string& extra = Field(row, 5);
  std::string def = type;
  const std::string& collation = Field(row, 7);
  // An empty collation means the column has none to write. One equal to the table's is left out
  // because the table's COLLATE option already says it.
  if (!collation.empty() && collation != table_collation) {
    def += " COLLATE " + collation;
  }
  // DEFAULT_GENERATED contains GENERATED too, so the marker alone proves nothing: only a column
  // that also has a generation expression is a generated one. Such a column gets no DEFAULT
  // clause.
  if (Contains(extra, "GENERATED") && !Field(row, 6).empty()) {
    def += " GENERATED ALWAYS AS (" + Field(row, 6) + ")";
    def += Contains(extra, "STORED") ? " STORED" : " VIRTUAL";
    if (Field(row, 3) == "NO") def += " NOT NULL";
  } else {
    if (Field(row, 3) == "NO") {
      def += " NOT NULL";
    } else if (AsciiLowerCase(type).starts_with("timestamp")) {
      // Without it an old server's first TIMESTAMP column becomes NOT NULL.
      def += " NULL";
    }
    // The default is tagged: "N" means the column has none and adds no clause, while "V" is
    // followed by the text. MariaDB's "VNULL" therefore gives DEFAULT NULL.
    if (!IsNull(Field(row, 4))) {
      def += DefaultClause(ValueOf(Field(row, 4)), type, extra, mariadb);
    }
  }
  if (Contains(extra, "auto_increment")) def += " AUTO_INCREMENT";
  // The position is found in a lowered copy but used on extra itself, which works because lowering
  // ASCII keeps the length. The 10 skips "on update ": in "DEFAULT_GENERATED on update
  // CURRENT_TIMESTAMP" the match is at 18 and the function starts at 28.
  const std::size_t on_update = AsciiLowerCase(extra).find("on update ");
  if (on_update != std::string::npos) {
    def += " ON UPDATE " + extra.substr(on_update + 10);
  }
  if (Contains(extra, "INVISIBLE")) def += " INVISIBLE";
  return def;
}

// One index put together from its catalogue rows, of which there is one per indexed column.
struct IndexRows {
  bool unique = false;
  std::string type;
  std::vector<std::pair<long, std::string>> columns;  // position, text
};

// Sorts its own copy by position, so rows may come in any order: (2, `b`) and (1, `a`) give
// (`a`,`b`). A size above 1 means that something already follows the opening parenthesis.
std::string ColumnList(std::vector<std::pair<long, std::string>> columns) {
  std::sort(columns.begin(), columns.end());
  std::string list = "(";
  for (const auto& [position, text] : columns) {
    if (list.size() > 1) list += ",";
    list += text;
  }
  return list + ")";
}

// Groups the rows by table and index name first, since a definition can be written only once all
// of its columns are known. Primary keys then go to their table's constraints and the rest to
// schema.indexes.
void AddIndexes(const CatalogueRows& rows,
                std::map<std::string, SchemaTable>& tables, Schema& schema) {
  std::map<std::pair<std::string, std::string>, IndexRows> indexes;
  for (const auto& row : rows.Set("indexes")) {
    // Rows of a table that was left out must stop here; otherwise tables[key.first] below would
    // create an empty table for them.
    if (!tables.contains(Field(row, 0))) continue;
    IndexRows& index = indexes[{Field(row, 0), Field(row, 1)}];
    // The field says whether the index is non-unique, so "0" stands for a unique one.
    index.unique = Field(row, 2) == "0";
    index.type = Field(row, 7);
    std::string column = Name(Field(row, 4));
    // A prefix length comes before the direction: `b` with length 10 and "D" becomes `b`(10) DESC.
    if (!Field(row, 5).empty()) column += "(" + Field(row, 5) + ")";
    if (Field(row, 6) == "D") column += " DESC";
    index.columns.push_back({Number(Field(row, 3)), std::move(column)});
  }
  for (auto& [key, index] : indexes) {
    const std::string list = ColumnList(std::move(index.columns));
    // MySQL gives every primary key the name PRIMARY. The part is left unnamed, and CompareSchemas
    // then matches it by the words PRIMARY KEY.
    if (key.second == "PRIMARY") {
      tables[key.first].constraints.push_back({"", "PRIMARY KEY " + list});
      continue;
    }
    std::string kind = index.unique ? "UNIQUE " : "";
    std::string def = list;
    // FULLTEXT and SPATIAL take the place of UNIQUE before INDEX, whereas HASH is a clause after
    // the column list. Other types, such as BTREE, are not written.
    if (index.type == "FULLTEXT" || index.type == "SPATIAL") {
      kind = index.type + " ";
    } else if (index.type == "HASH") {
      def += " USING HASH";
    }
    schema.indexes.push_back({key.first, key.second, kind, def});
  }
}

// Collects the rows of each key, one per column pair, and writes the clause once they are
// complete. It needs the tables still in the map, so it runs before BuildMySqlSchema moves them
// out.
void AddForeignKeys(const CatalogueRows& rows,
                    std::map<std::string, SchemaTable>& tables) {
  struct Key {
    // Position, column and referenced column stay in one tuple, so sorting by position cannot
    // separate a column from the one it refers to.
    std::vector<std::tuple<long, std::string, std::string>> columns;
    std::string target, on_update, on_delete;
  };
  std::map<std::pair<std::string, std::string>, Key> keys;
  for (const auto& row : rows.Set("foreign_keys")) {
    if (!tables.contains(Field(row, 0))) continue;
    Key& key = keys[{Field(row, 0), Field(row, 1)}];
    key.columns.push_back(
        {Number(Field(row, 6)), Name(Field(row, 2)), Name(Field(row, 5))});
    // Only a table in another database keeps its qualifier, so references within the schema do not
    // depend on the database's name.
    key.target = Field(row, 3) == rows.scope
                     ? Name(Field(row, 4))
                     : Name(Field(row, 3)) + "." + Name(Field(row, 4));
    key.on_update = Field(row, 7);
    key.on_delete = Field(row, 8);
  }
  for (auto& [name, key] : keys) {
    std::sort(key.columns.begin(), key.columns.end());
    std::string from, to;
    for (const auto& [position, column, referenced] : key.columns) {
      from += (from.empty() ? "" : ",") + column;
      to += (to.empty() ? "" : ",") + referenced;
    }
    tables[name.first].foreign_keys.push_back(
        {name.second, "FOREIGN KEY (" + from + ") REFERENCES " + key.target +
                          " (" + to + ") ON DELETE " + key.on_delete +
                          " ON UPDATE " + key.on_update});
  }
}

// All names are gathered before the first view is built, because a query may mention a view whose
// row comes later.
void AddViews(const CatalogueRows& rows, Schema& schema) {
  std::set<std::string> names;
  for (const auto& row : rows.Set("views")) names.insert(Field(row, 0));
  for (const auto& row : rows.Set("views")) {
    // The definition and the search for used views both work on the query without the database's
    // name: `shop`.`t`.`a` becomes `t`.`a`.
    const std::string query = WithoutQualifier(Field(row, 1), rows.scope);
    std::string kind;
    if (Field(row, 4) != "UNDEFINED" && !Field(row, 4).empty()) {
      kind += "ALGORITHM=" + Field(row, 4) + " ";
    }
    if (Field(row, 3) == "INVOKER") kind += "SQL SECURITY INVOKER ";
    std::string def = "AS " + query;
    if (Field(row, 2) == "CASCADED" || Field(row, 2) == "LOCAL") {
      def += " WITH " + Field(row, 2) + " CHECK OPTION";
    }
    schema.views.push_back({Field(row, 0), kind, def,
                            ViewsMentioned(query, names, Field(row, 0), true)});
  }
}

}  // namespace

// Tables are read first, because the map decides which rows of the later sets count. Columns,
// indexes, checks and foreign keys then fill its entries before they move into the schema, and
// sorting comes last.
Schema BuildMySqlSchema(const CatalogueRows& rows, const LeftOut& left_out) {
  Schema schema;
  schema.db_type = DbType::kMySQL;
  const bool mariadb = rows.server_version.find("MariaDB") != std::string::npos;
  std::map<std::string, SchemaTable> tables;
  std::map<std::string, std::string> collations;
  for (const auto& row : rows.Set("tables")) {
    if (left_out.Contains(DbType::kMySQL, Field(row, 0))) continue;
    SchemaTable& table = tables[Field(row, 0)];
    table.name = Field(row, 0);
    collations[table.name] = ValueOf(Field(row, 2));
    if (!Field(row, 1).empty()) table.options = "ENGINE=" + Field(row, 1);
    if (!IsNull(Field(row, 2))) {
      table.options += (table.options.empty() ? "" : " ") +
                       std::string("COLLATE=") + ValueOf(Field(row, 2));
    }
  }
  // Columns wait here with their ordinal position, since Canonicalise does not sort columns and
  // their order has to be right beforehand.
  std::map<std::string, std::vector<std::pair<long, SchemaPart>>> columns;
  for (const auto& row : rows.Set("columns")) {
    if (!tables.contains(Field(row, 0))) continue;
    columns[Field(row, 0)].push_back(
        {Number(Field(row, 8)),
         {Field(row, 1),
          ColumnDefinition(row, collations[Field(row, 0)], mariadb)}});
  }
  for (auto& [table, list] : columns) {
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : list) tables[table].columns.push_back(entry.second);
  }
  AddIndexes(rows, tables, schema);
  for (const auto& row : rows.Set("checks")) {
    // find is used rather than [], which would add a table for a check whose table was left out.
    auto table = tables.find(Field(row, 0));
    if (table == tables.end()) continue;
    table->second.constraints.push_back(
        {Field(row, 1), "CHECK (" + Field(row, 2) + ")"});
  }
  AddForeignKeys(rows, tables);
  for (auto& entry : tables) schema.tables.push_back(std::move(entry.second));
  AddViews(rows, schema);
  Canonicalise(schema);
  return schema;
}

}  // namespace quillfen::schema
