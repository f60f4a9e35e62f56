/*
 * Runs a lint in stages: settle the server version, read the chosen sections into changes, probe
 * MySQL, measure tables, then evaluate the rules file by file. The order matters, because the
 * tables to measure come from both the sections and the probes, and the rules and copy findings
 * then read the sizes from the shared LintFacts. Without an inspector the probe and measure stages
 * are skipped and the version is an assumed one. The first section, probe or query that fails ends
 * the run without a report.
 */
#include "lint/lint_run.h"

#include <algorithm>
#include <set>

namespace quillfen::lint {
namespace {

// One section of a target, kept between the stages. `target` points into the caller's `targets`,
// which must stay in place meanwhile; the address also tells which file the section belongs to.
struct Section {
  const LintTarget* target;
  bool up;
  SectionToLint lint;
};

// Stores an entry for a table the inspector does not find too, with `exists` false, so that a
// missing table stays distinct from one never measured.
Status Measure(const std::set<TableRef>& tables, SchemaInspector& inspector,
               LintFacts& facts) {
  for (const TableRef& t : tables) {
    QF_ASSIGN_OR_RETURN(std::optional<TableRows> rows,
                        inspector.Rows(t.schema, t.name, facts.row_limit));
    TableSize size;
    size.exists = rows.has_value();
    if (size.exists) {
      size.rows = rows->rows;
      size.estimated = rows->estimated;
      size.more = rows->more;
    }
    facts.tables[t] = size;
  }
  return Status::Ok();
}

// Built here and not by Evaluate, since it rests on the server's answer to a probe. No separator
// is put around size.note, so the note has to bring its own leading space or punctuation.
Finding CopyFinding(const ProbeReport& p, const LintFacts& facts,
                    const SizeVerdict& size) {
  Finding f;
  f.path = p.path;
  f.version = p.version;
  f.rule = "table-copy";
  f.severity = size.severity;
  f.table = p.probe.table;
  f.statement = p.probe.statement;
  f.message = "the server (" + facts.version.text +
              ") can run this statement only with ALGORITHM=COPY, which "
              "copies table \"" +
              p.probe.table + "\" row by row while writes to it wait" +
              size.note +
              ": change it so that it runs in place (the server says: " +
              p.probe.reason + "), or run it when the table may be locked";
  return f;
}

}  // namespace

std::size_t LintReport::Count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.severity == severity && f.ignored_because.empty();
      }));
}

std::size_t LintReport::Ignored() const {
  return static_cast<std::size_t>(std::count_if(
      findings.begin(), findings.end(),
      [](const Finding& f) { return !f.ignored_because.empty(); }));
}

Result<LintReport> LintTargets(const std::vector<LintTarget>& targets,
                               const LintOptions& options,
                               const SqlWriter& writer,
                               SchemaInspector* inspector) {
  LintFacts facts;
  facts.db_type = options.db_type;
  facts.connected = inspector != nullptr;
  facts.row_limit = options.row_limit;
  facts.version = AssumedVersion(options.db_type);
  if (inspector != nullptr) {
    QF_ASSIGN_OR_RETURN(std::string version, inspector->ServerVersion());
    facts.version = ParseServerVersion(version);
  }

  std::vector<Section> sections;
  for (const LintTarget& t : targets) {
    // Up before down fixes the order of sections, and with it the order of probes and findings
    // within a file.
    for (const bool up : {true, false}) {
      if (up ? !t.up : !t.down) continue;
      const UpDown& section = up ? t.migration.Up : t.migration.Down;
      Result<SectionChanges> changes =
          ExamineSection(section, up ? "up" : "down", options.db_type, writer);
      if (!changes.ok()) {
        return changes.status().WithPrefix("lint " + t.path + ": ");
      }
      SectionToLint lint;
      lint.path = t.path;
      lint.version = t.migration.ID;
      lint.up = up;
      lint.changes = std::move(changes).value();
      lint.in_transaction =
          RunsInTransaction(t.migration, options.transactions);
      // Looks at the opposite section even when the target does not ask for that one to be linted.
      lint.other_empty = IsEmptySection(up ? t.migration.Down : t.migration.Up);
      sections.push_back({&t, up, std::move(lint)});
    }
  }

  LintReport report;
  if (inspector != nullptr && options.db_type == DbType::kMySQL &&
      options.probe) {
    for (const Section& s : sections) {
      const UpDown& section =
          s.up ? s.target->migration.Up : s.target->migration.Down;
      Result<std::optional<AlterProbe>> probe =
          inspector->ProbeAlgorithm(section);
      if (!probe.ok()) {
        return probe.status().WithPrefix("probe " + s.target->path + ": ");
      }
      // A successful result can still hold an empty optional; the section then adds no probe.
      if (*probe) {
        report.probes.push_back(
            {s.target->path, s.target->migration.ID, std::move(**probe)});
      }
    }
  }
  if (inspector != nullptr) {
    // A set, so that a table used by several statements or files is measured once.
    std::set<TableRef> tables;
    for (const Section& s : sections) {
      for (TableRef& t : TablesToMeasure(s.lint, options.db_type)) {
        tables.insert(std::move(t));
      }
    }
    for (const ProbeReport& p : report.probes) {
      // A probe names its table without a schema. The SizeOf call below has to use the same empty
      // schema to find this entry.
      tables.insert({"", p.probe.table});
    }
    QF_RETURN_IF_ERROR(Measure(tables, *inspector, facts));
  }

  report.db_type = options.db_type;
  report.connected = facts.connected;
  report.version = facts.version;
  report.row_limit = options.row_limit;
  report.files = targets.size();
  for (const LintTarget& t : targets) {
    std::vector<Finding> found;
    for (const Section& s : sections) {
      if (s.target != &t) continue;
      std::vector<Finding> more = Evaluate(s.lint, facts);
      found.insert(found.end(), more.begin(), more.end());
    }
    for (const ProbeReport& p : report.probes) {
      // Only a copy can become a finding; probes with another algorithm still stay listed in
      // report.probes.
      if (p.path != t.path || p.probe.algorithm != "copy") continue;
      const SizeVerdict size = SizeOf({"", p.probe.table}, facts);
      if (size.applies) found.push_back(CopyFinding(p, facts, size));
    }
    // Runs before the findings of CheckIgnores are added, so a file's ignores do not act on the
    // findings about those ignores themselves.
    ApplyIgnores(t.migration.Lint, found);
    std::vector<Finding> ignores =
        CheckIgnores(t.path, t.migration.ID, t.migration.Lint);
    found.insert(found.end(), ignores.begin(), ignores.end());
    report.findings.insert(report.findings.end(), found.begin(), found.end());
  }
  return report;
}

}  // namespace quillfen::lint
