/*
 * Checks migration files against the lint rules, with or without a database. The words choose the
 * files, Targets loads them, and LintTargets examines them. When the settings allow a connection,
 * it gets a read-only session's writer and an inspector to measure tables with; otherwise it gets
 * a writer built from the settings and no inspector. Both ways end in Show, which prints the
 * report and turns it into the command's status.
 */
#include "cli/actions.h"
#include "lint/lint_report.h"
#include "lint/lint_run.h"
#include "platform/files.h"
#include "session/selection.h"
#include "sql/sql_writer.h"

namespace quillfen::cli {
namespace {

struct LintWords {
  bool json = false;
  std::vector<std::string> versions;
};

// Takes --json at any position, and every other word as a version: "lint 7 --json" gives json true
// and versions {"7"}. Nothing is refused here, so a mistyped option is looked up as a version in
// Targets.
LintWords ReadWords(const std::vector<std::string>& args) {
  LintWords words;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      words.json = true;
    } else {
      words.versions.push_back(args[i]);
    }
  }
  return words;
}

// Connected when the settings name a database to connect to, as up needs
// them; an SQLite file that does not exist yet holds no table to measure.
bool Connectable(const Settings& s) {
  // A false result is not an error: RunLint then lints without a connection. For SQLite the file
  // must exist already, and the username plays no part.
  const Config& c = s.config;
  if (c.DbName.empty()) return false;
  if (s.db_type == DbType::kSQLite) return PathExists(c.DbName);
  return !c.DbUsername.empty();
}

// No versions means all the files migrationFiles gives for up. The first file that fails to load
// ends the run, so a report never covers only part of the chosen files.
Result<std::vector<lint::LintTarget>> Targets(const MigrationFiles& files,
                                              const LintWords& words) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> paths,
                      words.versions.empty()
                          ? files.migrationFiles(Direction::kUp)
                          : files.checkMigrationFilesExists(words.versions));
  std::vector<lint::LintTarget> targets;
  for (const std::string& path : paths) {
    QF_ASSIGN_OR_RETURN(Migration m, files.Load(path));
    targets.push_back({path, std::move(m)});
  }
  return targets;
}

Status Show(const lint::LintReport& report, bool json, Console& console,
            fleet::Counts* counts) {
  // The counts are set before anything is printed and whatever the format; a null counts means the
  // caller wants none.
  if (counts != nullptr) {
    counts->Set("errors",
                static_cast<long long>(report.Count(lint::Severity::kError)));
    counts->Set("warnings",
                static_cast<long long>(report.Count(lint::Severity::kWarning)));
  }
  if (json) {
    console.Write(lint::ReportJson(report));
  } else {
    for (const std::string& line : lint::ProbeLines(report)) {
      console.PrintStatus(Label::kInfo, line);
    }
    for (const std::string& line : lint::FindingLines(report)) {
      console.Print(line);
    }
    console.PrintStatus(Label::kInfo, lint::SummaryLine(report));
  }
  // Reached by both formats, so --json changes what is printed but not whether the command
  // succeeds.
  return lint::LintVerdict(
      report, "in the migration files",
      "Fix them, or ignore a rule in a file's \"lint\" member with the "
      "reason it is safe.");
}

}  // namespace

Status RunLint(ActionContext& ctx) {
  const LintWords words = ReadWords(ctx.settings.argArray);
  if (words.json) ctx.done_line = false;
  QF_ASSIGN_OR_RETURN(DocumentFormat format, MigrationFormat(ctx.settings));
  const Settings& s = ctx.settings;
  const MigrationFiles files(s.config, format);
  QF_ASSIGN_OR_RETURN(std::vector<lint::LintTarget> targets,
                      Targets(files, words));
  const lint::LintOptions options{s.db_type, s.lint_rows, !s.no_transaction,
                                  true};
  if (!Connectable(s)) {
    // Statements named as a session on that database would name them.
    const std::unique_ptr<SqlWriter> writer = NewSqlWriter(
        s.db_type, ctx.catalogue,
        SqlNames{std::string(FactsOf(s.db_type).quote), s.config.IndexPrefix,
                 s.config.IndexSuffix, s.config.MigrationTableName});
    // The null inspector stands for having no database to measure. This return also comes before
    // PrepareToConnect, so the offline way does no connection work.
    QF_ASSIGN_OR_RETURN(lint::LintReport report,
                        lint::LintTargets(targets, options, *writer, nullptr));
    return Show(report, words.json, ctx.console, ctx.counts);
  }
  QF_RETURN_IF_ERROR(PrepareToConnect(ctx));
  std::unique_ptr<MigInterface> db =
      NewDialect(s.db_type, ctx.catalogue, ctx.console);
  ctx.console.Flush();  // connecting may take a while
  // The password is moved out of ctx here, so it can serve this one connection only.
  QF_RETURN_IF_ERROR(db->InitReadOnly(ConnectionConfig(s),
                                      Secret(std::move(ctx.password)),
                                      ConnectOptions{s.wait_timeout}));
  QF_ASSIGN_OR_RETURN(std::unique_ptr<SchemaInspector> inspector,
                      db->Inspector());
  // Uses the session's own writer, so db must stay alive through this call, as must the inspector,
  // which is passed as a bare pointer.
  QF_ASSIGN_OR_RETURN(
      lint::LintReport report,
      lint::LintTargets(targets, options, db->writer(), inspector.get()));
  return Show(report, words.json, ctx.console, ctx.counts);
}

}  // namespace quillfen::cli
