/*
 * Writes a schema as SQL in an order that respects dependencies, and the statements that drop it
 * again. Both functions feed one collector, which quotes names and separates statements, and walk
 * the model's lists as they stand: nothing is sorted here, so the order of views and the stability
 * of the text rest on a canonicalised model. Foreign keys sit inside CREATE TABLE on SQLite;
 * elsewhere they are added once the tables exist and dropped before the first table goes.
 */
#include "schema/dump_text.h"

#include <string_view>
#include <vector>

#include "sql/quoting.h"

namespace quillfen {
namespace {

class Statements {
 public:
  explicit Statements(DbType db_type)
      : quote_(db_type == DbType::kMySQL ? "`" : "\"") {}

  std::string Name(std::string_view name) const {
    return sql::Quoted(name, quote_);
  }
  void Add(std::string statement) {
    // Only a later statement gets the extra newline, so "a" and "b" give "a;\n\nb;\n" with no
    // blank line at either end.
    if (!text_.empty()) text_ += "\n";
    text_ += statement + ";\n";
  }
  // Moves the text out, so this is the collector's last call.
  std::string Take() { return std::move(text_); }

 private:
  // A view is enough here: it points at a string literal, which lives as long as the program.
  std::string_view quote_;
  std::string text_;
};

std::string Part(const Statements& s, const SchemaPart& part) {
  // Without a name the bare definition is written, and the database is left to name the
  // constraint.
  if (part.name.empty()) return part.definition;
  return "CONSTRAINT " + s.Name(part.name) + " " + part.definition;
}

std::string CreateTable(const Statements& s, const SchemaTable& t,
                        bool inline_foreign_keys) {
  // The module text stands in for the column list, so the columns, constraints and options are not
  // used.
  if (!t.virtual_module.empty()) {
    return "CREATE VIRTUAL TABLE " + s.Name(t.name) + " " + t.virtual_module;
  }
  std::vector<std::string> lines;
  for (const SchemaPart& c : t.columns) {
    lines.push_back(s.Name(c.name) +
                    (c.definition.empty() ? "" : " " + c.definition));
  }
  for (const SchemaPart& c : t.constraints) lines.push_back(Part(s, c));
  if (inline_foreign_keys) {
    for (const SchemaPart& k : t.foreign_keys) lines.push_back(Part(s, k));
  }
  std::string text = "CREATE TABLE " + s.Name(t.name) + " (\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    // Columns, constraints and inline keys share one list, so the comma is left off only after the
    // very last of them.
    text += "  " + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  }
  text += ")";
  if (!t.options.empty()) text += " " + t.options;
  return text;
}

}  // namespace

std::string DumpText(const Schema& schema) {
  Statements s(schema.db_type);
  const bool sqlite = schema.db_type == DbType::kSQLite;
  for (const std::string& e : schema.extensions) {
    s.Add("CREATE EXTENSION " + s.Name(e));
  }
  // Sequences precede the tables because a column's default may draw on one.
  for (const SchemaSequence& q : schema.sequences) {
    s.Add("CREATE SEQUENCE " + s.Name(q.name) + " " + q.definition);
  }
  for (const SchemaTable& t : schema.tables) s.Add(CreateTable(s, t, sqlite));
  // OWNED BY names a table's column, so it has to wait for the tables.
  for (const SchemaSequence& q : schema.sequences) {
    if (!q.owned_by.empty()) {
      s.Add("ALTER SEQUENCE " + s.Name(q.name) + " OWNED BY " + q.owned_by);
    }
  }
  for (const SchemaIndex& i : schema.indexes) {
    s.Add("CREATE " + i.kind + "INDEX " + s.Name(i.name) + " ON " +
          s.Name(i.table) + " " + i.definition);
  }
  // Two tables may refer to each other, and then no order of CREATE TABLE could carry the keys
  // inline. SQLite accepts a reference to a table that does not exist yet.
  if (!sqlite) {
    for (const SchemaTable& t : schema.tables) {
      for (const SchemaPart& k : t.foreign_keys) {
        s.Add("ALTER TABLE " + s.Name(t.name) + " ADD " + Part(s, k));
      }
    }
  }
  for (const SchemaView& v : schema.views) {
    s.Add("CREATE " + v.kind + "VIEW " + s.Name(v.name) + " " + v.definition);
  }
  return s.Take();
}

std::string DropText(const Schema& schema) {
  Statements s(schema.db_type);
  // Goes backwards so that a view is dropped before the views it reads.
  for (auto v = schema.views.rbegin(); v != schema.views.rend(); ++v) {
    s.Add("DROP VIEW " + s.Name(v->name));
  }
  // The keys go first, since a table that another still refers to cannot simply be dropped.
  if (schema.db_type != DbType::kSQLite) {
    for (const SchemaTable& t : schema.tables) {
      for (const SchemaPart& k : t.foreign_keys) {
        if (k.name.empty()) continue;  // the servers name every key
        s.Add("ALTER TABLE " + s.Name(t.name) +
              (schema.db_type == DbType::kMySQL ? " DROP FOREIGN KEY "
                                                : " DROP CONSTRAINT ") +
              s.Name(k.name));
      }
    }
  }
  for (auto t = schema.tables.rbegin(); t != schema.tables.rend(); ++t) {
    s.Add("DROP TABLE " + s.Name(t->name));
  }
  // An owned sequence goes with its table, so dropping it here would fail.
  for (const SchemaSequence& q : schema.sequences) {
    if (q.owned_by.empty()) s.Add("DROP SEQUENCE " + s.Name(q.name));
  }
  for (const std::string& e : schema.extensions) {
    s.Add("DROP EXTENSION " + s.Name(e));
  }
  return s.Take();
}

}  // namespace quillfen
