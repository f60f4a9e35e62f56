// SQLite keeps no row estimate: rows are counted, up to the limit.
#include <cstdlib>

#include "session/schema_inspector.h"

namespace quillfen {
namespace {

class SqliteInspector : public SchemaInspector {
 public:
  SqliteInspector(Connection& db, const SqlWriter& writer)
      : db_(db), w_(writer) {}

  Result<std::string> ServerVersion() override {
    // SQLite has no server, so this is the version of the library the program runs with.
    QF_ASSIGN_OR_RETURN(std::optional<std::string> v,
                        db_.QueryValue("SELECT sqlite_version()"));
    return v.value_or("");
  }

  Result<std::optional<TableRows>> Rows(const std::string& schema,
                                        const std::string& name,
                                        long long limit) override {
    // The same prefix goes before sqlite_master and before the counted table, so the lookup and
    // the count address one database: schema `aux1` gives `aux1.` in both, once quoted by the
    // writer.
    const std::string in = schema.empty() ? "" : w_.Name(schema) + ".";
    QF_ASSIGN_OR_RETURN(
        std::optional<std::string> found,
        db_.QueryValue("SELECT name FROM " + in +
                       "sqlite_master WHERE type = 'table' AND name = " +
                       w_.Literal(name) + " COLLATE NOCASE"));
    // No row means no table of that name, a view included, and is answered with nullopt rather
    // than an error or a count of 0.
    if (!found.has_value()) return std::optional<TableRows>();
    QF_ASSIGN_OR_RETURN(TableRows counted,
                        CountRowsUpTo(db_, in + w_.Name(name), limit));
    return std::optional<TableRows>(counted);
  }

 private:
  // Both are borrowed, so the connection and the writer must outlive the inspector.
  Connection& db_;
  const SqlWriter& w_;
};

}  // namespace

std::unique_ptr<SchemaInspector> NewSqliteInspector(Connection& db,
                                                    const SqlWriter& writer) {
  return std::make_unique<SqliteInspector>(db, writer);
}

}  // namespace quillfen
