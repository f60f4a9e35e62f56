// The model of SQLite's catalogue rows (sqlite_catalogue.cc): columns,
// keys, unique constraints, indexes and foreign keys from the pragmas, in
// one canonical spelling whatever the CREATE text looked like; what only
// the text holds (sqlite_text.h) from the text. Declared types stay as
// declared: SQLite keeps nothing else.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/ascii.h"
#include "schema/catalogue_kinds.h"
#include "schema/sqlite_text.h"
#include "schema/view_text.h"
#include "sql/quoting.h"

namespace quillfen::schema {
namespace {

// Catalogue names come without quotes; quoting each in the same way keeps definitions comparable
// however the CREATE text wrote them.
std::string Name(std::string_view name) { return sql::Quoted(name, "\""); }

// A table while it is being put together. BuildSqliteSchema fills the text first, then the columns
// and key; FinishTable turns what is left in text and key into constraints and options.
struct TableRows {
  SchemaTable table;
  SqliteTableText text;
  std::vector<std::pair<long, std::string>> key;  // position, quoted column
};

// table, position, column, type, not null, default, key, hidden
std::string ColumnDefinition(const std::vector<std::string>& row,
                             const SqliteTableText& text, bool inline_key) {
  // Clauses are added in a fixed order, whatever order the CREATE text had, so equal columns give
  // equal strings. A type text, not null, with default 'a' gives: text NOT NULL DEFAULT 'a'.
  const std::string& column = Field(row, 2);
  std::string def = Field(row, 3);
  auto add = [&def](const std::string& clause) {
    // SQLite allows a column without a type; the first clause then starts the definition with no
    // leading space.
    def += (def.empty() ? "" : " ") + clause;
  };
  if (auto c = text.collations.find(column); c != text.collations.end()) {
    add("COLLATE " + c->second);
  }
  const long hidden = Number(Field(row, 7));
  if (auto g = text.generated.find(column);
      g != text.generated.end() && (hidden == 2 || hidden == 3)) {
    add("GENERATED ALWAYS AS (" + g->second + ")" +
        (hidden == 3 ? " STORED" : " VIRTUAL"));
  }
  if (Field(row, 4) == "1") add("NOT NULL");
  // The catalogue query marks a missing default as N and puts V before a present one, which keeps
  // no default apart from a default whose text is empty or NULL.
  if (!IsNull(Field(row, 5))) {
    add("DEFAULT " + SqliteDefault(ValueOf(Field(row, 5))));
  }
  // SQLite accepts AUTOINCREMENT only within the column's own definition, so this key cannot be
  // written as a table constraint.
  if (inline_key) add("PRIMARY KEY AUTOINCREMENT");
  return def;
}

// index, position, column number, column, descending, collation
std::string IndexColumns(std::vector<std::vector<std::string>> columns) {
  // The position in the index decides the order, since column order is part of an index's meaning.
  // The list is taken by value so that it can be sorted here.
  std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) {
    return Number(Field(a, 2)) < Number(Field(b, 2));
  });
  std::string list = "(";
  for (const auto& c : columns) {
    // The list starts with its parenthesis, so a size of 1 means that no column has been added
    // yet. Columns a and b, the second descending, give ("a","b" DESC).
    if (list.size() > 1) list += ",";
    list += Name(Field(c, 4));
    if (!EqualsIgnoreAsciiCase(Field(c, 6), "BINARY")) {
      list += " COLLATE " + Field(c, 6);
    }
    if (Field(c, 5) == "1") list += " DESC";
  }
  return list + ")";
}

// Sorts each index by its origin: a primary key's is skipped, a UNIQUE constraint's becomes a
// constraint of its table, and one from CREATE INDEX goes to the schema's own list. Tables must
// already be filled, because rows of tables not in the map are dropped.
void AddIndexes(const CatalogueRows& rows,
                std::map<std::string, TableRows>& tables,
                const std::map<std::string, std::string>& texts,
                Schema& schema) {
  std::map<std::pair<std::string, std::string>,
           std::vector<std::vector<std::string>>>
      columns;
  std::set<std::pair<std::string, std::string>> expressions;
  for (const auto& row : rows.Set("index_columns")) {
    columns[{Field(row, 0), Field(row, 1)}].push_back(row);
    if (Field(row, 3) == "-2")
      expressions.insert({Field(row, 0), Field(row, 1)});
  }
  for (const auto& row : rows.Set("indexes")) {
    auto table = tables.find(Field(row, 0));
    if (table == tables.end()) continue;
    const std::pair<std::string, std::string> key{Field(row, 0), Field(row, 1)};
    const std::string& origin = Field(row, 3);
    if (origin == "pk") continue;  // the table's own key, from its columns
    if (origin == "u") {
      table->second.table.constraints.push_back(
          {"", "UNIQUE " + IndexColumns(columns[key])});
      continue;
    }
    std::string def;
    auto text = texts.find(Field(row, 1));
    if ((Field(row, 4) == "1" || expressions.contains(key)) &&
        text != texts.end()) {
      def = SqliteTextAfterName(text->second, "INDEX");
    } else {
      def = IndexColumns(columns[key]);
    }
    schema.indexes.push_back({Field(row, 0), Field(row, 1),
                              Field(row, 2) == "1" ? "UNIQUE " : "", def});
  }
}

void AddForeignKeys(const CatalogueRows& rows,
                    std::map<std::string, TableRows>& tables) {
  // A foreign key over several columns comes as one row per column, so rows are gathered by table
  // and key number before a definition is built.
  std::map<std::pair<std::string, long>, std::vector<std::vector<std::string>>>
      keys;
  for (const auto& row : rows.Set("foreign_keys")) {
    if (tables.contains(Field(row, 0))) {
      keys[{Field(row, 0), Number(Field(row, 1))}].push_back(row);
    }
  }
  for (auto& [id, parts] : keys) {
    // Sorting by position keeps each column lined up with the one it refers to, as both lists are
    // filled in the same pass.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
      return Number(Field(a, 2)) < Number(Field(b, 2));
    });
    std::string from, to;
    bool named_targets = false;
    for (const auto& p : parts) {
      from += (from.empty() ? "" : ",") + Name(Field(p, 4));
      to += (to.empty() ? "" : ",") + Name(ValueOf(Field(p, 5)));
      // A REFERENCES without columns has NULL targets. The target list is then left out, which
      // SQLite reads as the parent's primary key.
      named_targets = named_targets || !IsNull(Field(p, 5));
    }
    std::string def =
        "FOREIGN KEY (" + from + ") REFERENCES " + Name(Field(parts[0], 3));
    if (named_targets) def += " (" + to + ")";
    // NO ACTION is SQLite's default, so leaving it out makes a key that states it equal to one
    // that does not. Actions are the same on each row of a key, so the first row serves.
    if (Field(parts[0], 6) != "NO ACTION")
      def += " ON UPDATE " + Field(parts[0], 6);
    if (Field(parts[0], 7) != "NO ACTION")
      def += " ON DELETE " + Field(parts[0], 7);
    // Rows of unknown tables were filtered out above, so this lookup finds an existing table and
    // adds none.
    tables[id.first].table.foreign_keys.push_back({"", def});
  }
}

void FinishTable(TableRows& rows) {
  SchemaTable& t = rows.table;
  for (SchemaPart& check : rows.text.checks) {
    t.constraints.push_back(std::move(check));
  }
  // Pairs sort by position first. PRIMARY KEY (b, a) has b at 1 and a at 2, so the key keeps its
  // own order, not that of the columns.
  std::sort(rows.key.begin(), rows.key.end());
  // With AUTOINCREMENT the key is already part of its column's definition, and adding it here
  // would state it twice.
  if (!rows.key.empty() && !rows.text.autoincrement) {
    std::string list;
    for (const auto& [position, column] : rows.key) {
      list += (list.empty() ? "" : ",") + column;
    }
    t.constraints.push_back({"", "PRIMARY KEY (" + list + ")"});
  }
  if (rows.text.without_rowid) t.options = "WITHOUT ROWID";
  if (rows.text.strict) {
    // A table with both options ends up with "WITHOUT ROWID, STRICT", in this order however they
    // were written.
    t.options += (t.options.empty() ? "" : ", ") + std::string("STRICT");
  }
}

}  // namespace

// Builds the schema in stages that depend on each other: object texts first, then columns, which
// need the parsed text, then indexes and foreign keys, which need the table map. FinishTable then
// moves the tables out.
Schema BuildSqliteSchema(const CatalogueRows& rows, const LeftOut& left_out) {
  Schema schema;
  schema.db_type = DbType::kSQLite;
  std::map<std::string, std::string> kinds;  // table, virtual, shadow
  for (const auto& row : rows.Set("tables"))
    kinds[Field(row, 0)] = Field(row, 1);
  std::map<std::string, TableRows> tables;
  std::map<std::string, std::string> index_texts;
  std::set<std::string> view_names;
  // View names are collected in a pass of their own, because a view's text may mention a view
  // whose row comes later.
  for (const auto& row : rows.Set("objects")) {
    if (Field(row, 0) == "view") view_names.insert(Field(row, 1));
  }
  for (const auto& row : rows.Set("objects")) {
    const std::string& type = Field(row, 0);
    const std::string& name = Field(row, 1);
    if (type == "index") {
      index_texts[name] = Field(row, 3);
    } else if (type == "view") {
      const std::string def = SqliteTextAfterName(Field(row, 3), "VIEW");
      schema.views.push_back(
          {name, "", def, ViewsMentioned(def, view_names, name, false)});
    } else if (type == "table" && !left_out.Contains(DbType::kSQLite, name)) {
      // A virtual table is described by its text after the name, such as USING fts5(a). It is not
      // put in the table map, so its column and index rows are passed over below. Shadow tables
      // match neither branch and are left out.
      if (kinds[name] == "virtual") {
        SchemaTable t;
        t.name = name;
        t.virtual_module = SqliteTextAfterName(Field(row, 3), "TABLE");
        schema.tables.push_back(std::move(t));
      } else if (kinds[name] == "table") {
        tables[name].table.name = name;
        tables[name].text = ParseSqliteTable(Field(row, 3));
      }
    }
  }
  std::vector<const std::vector<std::string>*> columns;
  for (const auto& row : rows.Set("columns")) columns.push_back(&row);
  // Pointers are sorted to spare copying the rows. Positions are compared as numbers, since as
  // text 10 would come before 9.
  std::sort(columns.begin(), columns.end(), [](auto* a, auto* b) {
    return std::make_pair(Field(*a, 0), Number(Field(*a, 1))) <
           std::make_pair(Field(*b, 0), Number(Field(*b, 1)));
  });
  for (const auto* column : columns) {
    const std::vector<std::string>& row = *column;
    auto table = tables.find(Field(row, 0));
    if (table == tables.end()) continue;
    TableRows& t = table->second;
    const long key = Number(Field(row, 6));
    // The key position counts from 1, and 0 means that the column is not in the key.
    if (key > 0) t.key.push_back({key, Name(Field(row, 2))});
    const bool inline_key = key > 0 && t.text.autoincrement;
    t.table.columns.push_back(
        {Field(row, 2), ColumnDefinition(row, t.text, inline_key)});
  }
  AddIndexes(rows, tables, index_texts, schema);
  AddForeignKeys(rows, tables);
  for (auto& [name, t] : tables) {
    FinishTable(t);
    schema.tables.push_back(std::move(t.table));
  }
  // This comes last so that it sees the whole schema, virtual tables, indexes and views included.
  Canonicalise(schema);
  return schema;
}

}  // namespace quillfen::schema
