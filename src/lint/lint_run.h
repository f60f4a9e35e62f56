// One lint of migration files: their sections read into changes, the
// database's facts gathered for the rules (or assumed offline), the rules
// evaluated and each file's ignores applied.
#ifndef QUILLFEN_LINT_LINT_RUN_H_
#define QUILLFEN_LINT_LINT_RUN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "common/db_type.h"
#include "common/status.h"
#include "document/migration.h"
#include "lint/rules.h"
#include "session/schema_inspector.h"
#include "sql/sql_writer.h"

namespace quillfen::lint {

struct LintOptions {
  DbType db_type = DbType::kPostgres;
  long long row_limit = 100000;  // -lintRows
  bool transactions = true;      // false with -noTransaction
  // Connected to MySQL: probe each generated ALTER (not in a dry run, which
  // promises to change nothing, not even a scratch table).
  bool probe = true;
};

// A migration file to check, and which of its sections.
struct LintTarget {
  std::string path;
  Migration migration;
  bool up = true;
  bool down = false;
};

struct ProbeReport {
  std::string path;
  std::string version;
  AlterProbe probe;
};

struct LintReport {
  DbType db_type = DbType::kPostgres;
  bool connected = false;
  ServerVersion version;
  long long row_limit = 100000;
  std::size_t files = 0;
  // In file order, then section and statement order; ignored ones too.
  std::vector<Finding> findings;
  std::vector<ProbeReport> probes;

  // Findings of `severity` that stand (not ignored).
  std::size_t Count(Severity severity) const;
  std::size_t Ignored() const;
};

// Checks `targets` on `options.db_type`, quoting the statements as
// `writer` writes them. With `inspector` (a connected session's) the
// server's version and the sizes of the tables the rules ask about come
// from the database, and on MySQL every generated ALTER is probed
// (ProbeAlgorithm; a copy makes a "table-copy" finding); without one,
// AssumedVersion and every table taken for a large one. Fails as
// ExamineSection fails and with the database's errors.
Result<LintReport> LintTargets(const std::vector<LintTarget>& targets,
                               const LintOptions& options,
                               const SqlWriter& writer,
                               SchemaInspector* inspector);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_LINT_RUN_H_
