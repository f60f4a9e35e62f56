/*
 * Prints migrations' statements without opening a connection: the configured format says how the
 * files are read, and a writer for the configured database type turns them into SQL.
 */
#include "cli/actions.h"
#include "runner/show.h"
#include "sql/sql_writer.h"

namespace quillfen::cli {

Status RunShow(ActionContext& ctx) {
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  const Config& c = ctx.settings.config;
  const MigrationFiles files(c, format);
  // Named as a session on that database would name them.
  const std::unique_ptr<SqlWriter> writer = NewSqlWriter(
      ctx.settings.db_type, ctx.catalogue,
      SqlNames{std::string(FactsOf(ctx.settings.db_type).quote), c.IndexPrefix,
               c.IndexSuffix, c.MigrationTableName});
  // Element 0 is the action word, so argArray must not be empty here.
  const std::vector<std::string>& args = ctx.settings.argArray;
  return ShowMigrations(files, *writer,
                        std::vector<std::string>(args.begin() + 1, args.end()),
                        ctx.console);
}

}  // namespace quillfen::cli
