#include "scratch/baseline.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "schema/dump_text.h"
#include "schema/sql_tokens.h"

namespace quillfen {
namespace {

// The catalogues' spellings of the types a document names the same on
// every database; a size or precision in parentheses is kept.
std::optional<std::string> DocumentType(DbType db_type, std::string type) {
  type = AsciiLowerCase(type);
  std::string size;
  if (std::size_t open = type.find('('); open != std::string::npos) {
    size = type.substr(open);
    type = type.substr(0, open);
  }
  static const std::map<std::string, std::string> kPostgres = {
      {"integer", "int"},
      {"bigint", "bigint"},
      {"smallint", "smallint"},
      {"boolean", "boolean"},
      {"text", "text"},
      {"character varying", "varchar"},
      {"numeric", "numeric"},
      {"date", "date"},
      {"uuid", "uuid"},
      {"json", "json"},
      {"jsonb", "jsonb"},
      {"real", "real"},
      {"timestamp without time zone", "timestamp"},
      {"time without time zone", "time"}};
  static const std::set<std::string> kMySql = {
      "int",  "bigint",   "smallint",  "varchar", "text", "decimal",
      "date", "datetime", "timestamp", "time",    "json", "double"};
  if (db_type == DbType::kPostgres) {
    auto known = kPostgres.find(type);
    if (known == kPostgres.end()) return std::nullopt;
    return known->second + size;
  }
  if (db_type == DbType::kMySQL) {
    if (!kMySql.contains(type)) return std::nullopt;
    // The display width of integers is no size of the document's.
    if (type.ends_with("int")) size.clear();
    return type + size;
  }
  if (type.empty()) return std::nullopt;
  return type + size;
}

// A default as the catalogue spells it, as a document's default: numbers
// and current_timestamp as they stand, a text literal unquoted.
std::optional<std::string> DocumentDefault(std::string_view value) {
  const std::vector<schema::SqlToken> tokens = schema::TokenizeSql(value);
  if (tokens.empty()) return std::nullopt;
  const std::string first(schema::TokenText(value, tokens[0]));
  const std::string lower = AsciiLowerCase(first);
  // PostgreSQL adds a cast: 'x'::character varying.
  const bool cast_only = tokens.size() >= 3 &&
                         schema::IsSymbol(value, tokens[1], ':') &&
                         schema::IsSymbol(value, tokens[2], ':');
  if (tokens.size() != 1 && !cast_only &&
      !(tokens.size() == 3 && lower == "current_timestamp")) {
    return std::nullopt;
  }
  switch (tokens[0].kind) {
    case schema::SqlToken::Kind::kNumber:
      return first;
    case schema::SqlToken::Kind::kString: {
      std::string text;
      for (std::size_t i = 1; i + 1 < first.size(); ++i) {
        text += first[i];
        if (first[i] == '\'') ++i;
      }
      if (text.empty() || text.find('\\') != std::string::npos) {
        return std::nullopt;
      }
      return text;
    }
    case schema::SqlToken::Kind::kWord:
      if (lower == "current_timestamp" || lower == "true" || lower == "false" ||
          lower == "null") {
        return lower;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The column of `definition` ("type [NOT NULL] [DEFAULT value]"), or
// nullopt when it says anything else.
std::optional<Column> DocumentColumn(DbType db_type, const SchemaPart& part) {
  std::string def = part.definition;
  Column column;
  column.FieldName = part.name;
  // PostgreSQL writes NOT NULL after the default, the others before it.
  auto not_null = [&def, &column] {
    if (!def.ends_with(" NOT NULL")) return;
    column.NotNull = "true";
    def.resize(def.size() - 9);
  };
  not_null();
  if (std::size_t at = def.find(" DEFAULT "); at != std::string::npos) {
    std::optional<std::string> value = DocumentDefault(def.substr(at + 9));
    if (!value) return std::nullopt;
    if (AsciiLowerCase(*value) != "null") column.Default = *value;
    def.resize(at);
  }
  not_null();
  if (def.find(' ') != std::string::npos && db_type != DbType::kPostgres) {
    return std::nullopt;
  }
  std::optional<std::string> type = DocumentType(db_type, def);
  if (!type) return std::nullopt;
  column.DataType = *type;
  return column;
}

// The column names of a "PRIMARY KEY (...)" or "UNIQUE (...)" clause.
std::vector<std::string> KeyColumns(std::string_view clause) {
  std::vector<std::string> names;
  for (const schema::SqlToken& t : schema::TokenizeSql(clause)) {
    if (t.kind == schema::SqlToken::Kind::kQuotedName ||
        (t.kind == schema::SqlToken::Kind::kWord &&
         !schema::IsWord(clause, t, "PRIMARY") &&
         !schema::IsWord(clause, t, "KEY") &&
         !schema::IsWord(clause, t, "UNIQUE"))) {
      names.push_back(schema::NameOf(clause, t));
    }
  }
  return names;
}

}  // namespace

Migration SqlBaseline(const std::string& version, const Schema& schema) {
  Migration m;
  m.ID = version;
  m.Up.Sql = DumpText(schema);
  m.Down.Sql = DropText(schema);
  return m;
}

std::optional<Migration> NeutralBaseline(const std::string& version,
                                         const Schema& schema) {
  if (schema.tables.size() != 1 || !schema.views.empty() ||
      !schema.sequences.empty()) {
    return std::nullopt;
  }
  const SchemaTable& t = schema.tables[0];
  // MySQL's table options are the scratch database's defaults, which a
  // created table takes; SQLite's are clauses a record cannot write.
  if (!t.foreign_keys.empty() || !t.virtual_module.empty() ||
      (schema.db_type == DbType::kSQLite && !t.options.empty())) {
    return std::nullopt;
  }
  CreateTable create;
  create.TableName = t.name;
  for (const SchemaPart& c : t.columns) {
    std::optional<Column> column = DocumentColumn(schema.db_type, c);
    if (!column) return std::nullopt;
    create.Columns.push_back(*column);
  }
  auto find = [&create](const std::string& name) -> Column* {
    for (Column& c : create.Columns) {
      if (c.FieldName == name) return &c;
    }
    return nullptr;
  };
  // MySQL keeps a unique column as a unique index named after it.
  std::vector<SchemaPart> keys = t.constraints;
  for (const SchemaIndex& i : schema.indexes) {
    const std::vector<std::string> names = KeyColumns(i.definition);
    if (i.kind != "UNIQUE " || names.size() != 1 || names[0] != i.name) {
      return std::nullopt;
    }
    keys.push_back({"", "UNIQUE " + i.definition});
  }
  for (const SchemaPart& k : keys) {
    const bool key = k.definition.starts_with("PRIMARY KEY");
    if (!key && !k.definition.starts_with("UNIQUE")) return std::nullopt;
    const std::vector<std::string> names = KeyColumns(k.definition);
    if (names.empty() || (!key && names.size() != 1)) return std::nullopt;
    for (const std::string& name : names) {
      Column* column = find(name);
      if (column == nullptr) return std::nullopt;
      (key ? column->PrimaryKey : column->Unique) = "true";
    }
  }
  Migration m;
  m.ID = version;
  m.Up.CreateTable.push_back(std::move(create));
  m.Down.DropTable.push_back({t.name});
  return m;
}

}  // namespace quillfen
