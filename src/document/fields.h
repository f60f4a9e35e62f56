// Internal to the document codecs: the one description of every record's
// file form, shared by the JSON and XML writers and readers.
//
// VisitFields(record, visitor) calls, for each field in file order, one of
//   visitor.Text(key, std::string&)
//   visitor.Record(key, SubRecord&)
//   visitor.List(key, std::vector<Entry>&)
// with the field's JSON key / XML element name. `record` may be const, and
// the references passed on are const then too. A writer leaves out a
// record of a type kOmittedWhenEmpty when it equals its empty value.
#ifndef QUILLFEN_DOCUMENT_FIELDS_H_
#define QUILLFEN_DOCUMENT_FIELDS_H_

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/config.h"
#include "document/migration.h"

namespace quillfen::fields {

template <typename R, typename Base>
concept Is = std::same_as<std::remove_const_t<R>, Base>;

template <typename R, typename V>
requires Is<R, References>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("table", r.Table);
  v.Text("column", r.Column);
  v.Text("onDelete", r.OnDelete);
  v.Text("onUpdate", r.OnUpdate);
}

template <typename R, typename V>
requires Is<R, Column>
void VisitFields(R& r, V& v) {
  v.Text("fieldname", r.FieldName);
  v.Text("datatype", r.DataType);
  v.Text("notNull", r.NotNull);
  v.Text("unique", r.Unique);
  v.Text("primaryKey", r.PrimaryKey);
  v.Text("default", r.Default);
  v.Text("identity", r.Identity);
  v.Record("references", r.Refs);
}

// These share one shape: a table and its columns.
template <typename R, typename V>
requires Is<R, AddColumn> || Is<R, CreateTable> || Is<R, DropColumn> ||
    Is<R, ChangeColumn> || Is<R, AddForeignKey> || Is<R, DropForeignKey>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("tableName", r.TableName);
  v.List("columns", r.Columns);
}

template <typename R, typename V>
requires Is<R, AddIndex> || Is<R, DropIndex>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("tableName", r.TableName);
  v.Text("indexType", r.IndexType);
  v.Text("indexName", r.IndexName);
  v.List("columns", r.Columns);
}

template <typename R, typename V>
requires Is<R, DropTable>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("tableName", r.TableName);
}

template <typename R, typename V>
requires Is<R, RenameTable>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("oldTableName", r.OldTableName);
  v.Text("newTableName", r.NewTableName);
}

template <typename R, typename V>
requires Is<R, RenameColumn>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("tableName", r.TableName);
  v.Text("oldColumnName", r.OldColumnName);
  v.Text("newColumnName", r.NewColumnName);
}

template <typename R, typename V>
requires Is<R, AddCheck> || Is<R, DropCheck>
void VisitFields(R& r, V& v) {
  v.Text("schema", r.Schema);
  v.Text("tableName", r.TableName);
  v.Text("checkName", r.CheckName);
  v.Text("expression", r.Expression);
}

template <typename R, typename V>
requires Is<R, UpDown>
void VisitFields(R& r, V& v) {
  v.List("addColumn", r.AddColumn);
  v.List("addIndex", r.AddIndex);
  v.List("createTable", r.CreateTable);
  v.List("dropColumn", r.DropColumn);
  v.List("dropIndex", r.DropIndex);
  v.List("dropTable", r.DropTable);
  v.List("renameTable", r.RenameTable);
  v.List("addCheck", r.AddCheck);
  v.List("addForeignKey", r.AddForeignKey);
  v.List("changeColumn", r.ChangeColumn);
  v.List("dropCheck", r.DropCheck);
  v.List("dropForeignKey", r.DropForeignKey);
  v.List("renameColumn", r.RenameColumn);
  v.Text("sql", r.Sql);
}

template <typename R, typename V>
requires Is<R, LintIgnore>
void VisitFields(R& r, V& v) {
  v.Text("rule", r.Rule);
  v.Text("reason", r.Reason);
}

template <typename R, typename V>
requires Is<R, LintSection>
void VisitFields(R& r, V& v) { v.List("ignore", r.Ignore); }

template <typename R, typename V>
requires Is<R, Migration>
void VisitFields(R& r, V& v) {
  v.Text("id", r.ID);
  v.Record("up", r.Up);
  v.Record("down", r.Down);
  v.Record("lint", r.Lint);
}

// Nested records are written even when empty (up, down), except these,
// which documents without them never had: they stay byte for byte as
// they were.
template <typename R>
inline constexpr bool kOmittedWhenEmpty =
    Is<R, LintSection> || Is<R, References>;

template <typename R, typename V>
requires Is<R, Config>
void VisitFields(R& r, V& v) {
  v.Text("AutoAddColumns", r.AutoAddColumns);
  v.Text("AutoCreate", r.AutoCreate);
  v.Text("DbHostname", r.DbHostname);
  v.Text("DbName", r.DbName);
  v.Text("DbPassword", r.DbPassword);
  v.Text("DbPort", r.DbPort);
  v.Text("DbType", r.DbType);
  v.Text("DbUsername", r.DbUsername);
  v.Text("IndexPrefix", r.IndexPrefix);
  v.Text("IndexSuffix", r.IndexSuffix);
  v.Text("MigrationDirectory", r.MigrationDirectory);
  v.Text("MigrationFileExtension", r.MigrationFileExtension);
  v.Text("MigrationFilePrefix", r.MigrationFilePrefix);
  v.Text("MigrationOutputFormat", r.MigrationOutputFormat);
  v.Text("MigrationTableName", r.MigrationTableName);
  v.Text("Schema", r.Schema);
  v.Text("SslMode", r.SslMode);
  v.Text("SslRootCert", r.SslRootCert);
  v.Text("StoreDirectSQL", r.StoreDirectSQL);
}

// Whether the readers refuse a key that record type R does not define.
// Migration documents do: a mistyped key would read as nothing, and its
// section would then run as nothing and be recorded as applied. The
// configuration file does not: it is shared by versions of quillfen that
// know different settings.
template <typename R>
inline constexpr bool kRefusesUnknownKeys = !Is<R, Config>;

// The keys of a record's fields, in field order.
struct KeyCollector {
  std::vector<std::string_view> keys;
  void Text(std::string_view key, const std::string&) { keys.push_back(key); }
  template <typename R>
  void Record(std::string_view key, const R&) {
    keys.push_back(key);
  }
  template <typename E>
  void List(std::string_view key, const std::vector<E>&) {
    keys.push_back(key);
  }
};

// The keys of record type R's fields, in field order; the same for every
// record of the type, so collected once.
template <typename R>
const std::vector<std::string_view>& FieldKeys() {
  static const std::vector<std::string_view> keys = [] {
    const R sample{};
    KeyCollector collector;
    VisitFields(sample, collector);
    return collector.keys;
  }();
  return keys;
}

// Name of the XML root element a record is written under.
inline std::string_view RootName(const Migration&) { return "Migration"; }
inline std::string_view RootName(const Config&) { return "Config"; }

}  // namespace quillfen::fields

#endif  // QUILLFEN_DOCUMENT_FIELDS_H_
