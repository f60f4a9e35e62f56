// PostgreSQL: the planner's row estimate (pg_class.reltuples), counted
// where the table was never analysed.
#include <cstdlib>

#include "session/schema_inspector.h"

namespace quillfen {
namespace {

// Reads the server version and a table's row count over a borrowed connection. Rows takes the
// planner's stored estimate first and has CountRowsUpTo count the table only when that estimate is
// negative, so the caller's limit matters only on that path. A failed query goes back to the
// caller as its status.
class PostgresInspector : public SchemaInspector {
 public:
  PostgresInspector(Connection& db, const SqlWriter& writer)
      : db_(db), w_(writer) {}

  Result<std::string> ServerVersion() override {
    QF_ASSIGN_OR_RETURN(std::optional<std::string> v,
                        db_.QueryValue("SHOW server_version"));
    // "15.4 (Debian 15.4-1.pgdg120+1)": the packager's note is no version.
    const std::string text = v.value_or("");
    // Without a space, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(' '));
  }

  Result<std::optional<TableRows>> Rows(const std::string& schema,
                                        const std::string& name,
                                        long long limit) override {
    // Without a schema, to_regclass looks the name up through the session's search_path.
    const std::string table =
        schema.empty() ? w_.Name(name) : w_.Name(schema) + "." + w_.Name(name);
    QF_ASSIGN_OR_RETURN(
        std::vector<std::vector<std::string>> rows,
        db_.QueryRows(
            "SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE oid = "
            "to_regclass(" +
            w_.Literal(table) + ") AND relkind IN ('r', 'p', 'm', 'f')"));
    // to_regclass gives NULL for a name it cannot find, so an absent relation, or one of another
    // kind such as a view, ends here as an empty optional, not as an error.
    if (rows.empty()) return std::optional<TableRows>();
    const long long estimate =
        std::strtoll(rows.front().front().c_str(), nullptr, 10);
    if (estimate >= 0) return std::optional<TableRows>({estimate, true});
    // -1: never vacuumed or analysed, so no estimate yet.
    QF_ASSIGN_OR_RETURN(TableRows counted, CountRowsUpTo(db_, table, limit));
    return std::optional<TableRows>(counted);
  }

 private:
  // Both are references, so the connection and the writer must outlive the inspector.
  Connection& db_;
  const SqlWriter& w_;
};

}  // namespace

std::unique_ptr<SchemaInspector> NewPostgresInspector(Connection& db,
                                                      const SqlWriter& writer) {
  return std::make_unique<PostgresInspector>(db, writer);
}

}  // namespace quillfen
