// The lint rules over a migration section's changes, and what they found.
// Pure: the facts of the database (its version, the sizes of its tables)
// come in as values, gathered beforehand or assumed offline.
#ifndef QUILLFEN_LINT_RULES_H_
#define QUILLFEN_LINT_RULES_H_

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/db_type.h"
#include "document/migration.h"
#include "lint/change.h"
#include "lint/section_changes.h"

namespace quillfen::lint {

enum class Severity { kWarning, kError };

// "warning" or "error".
std::string_view SeverityWord(Severity severity);

struct Finding {
  std::string path;  // the migration file, as listed
  std::string version;
  std::string rule;
  Severity severity = Severity::kError;
  // What is dangerous and what to do instead, in one sentence.
  std::string message;
  std::string table;      // the table it concerns, "" for none
  std::string statement;  // the statement it concerns, "" for none
  // The reason the file's "lint" member gives for ignoring the rule; empty
  // while the finding stands.
  std::string ignored_because;
};

struct RuleDef {
  std::string_view name;
  std::string_view summary;  // one line, for the help and the manual
};

// Every rule, in the order findings of one statement are listed.
std::span<const RuleDef> Rules();
bool IsRule(std::string_view name);

// The server's version as the rules read it.
struct ServerVersion {
  int major = 0;
  int minor = 0;
  std::string text;  // as the server gives it ("15.4", "10.11.6-MariaDB")
};

// The version lint assumes without a server: PostgreSQL's is that of the
// grammar it parses with, MySQL 8.0, SQLite 3.
ServerVersion AssumedVersion(DbType db_type);
// The version in the text a server gives: its first two numbers.
ServerVersion ParseServerVersion(std::string_view text);

// What the database has of a table.
struct TableSize {
  bool exists = true;
  long long rows = 0;
  bool estimated = false;  // rows is the server's estimate, not a count
  bool more = false;       // the count stopped after `rows` rows
};

struct LintFacts {
  DbType db_type = DbType::kPostgres;
  // False: no database was asked; every table a section does not create is
  // taken for a large one, and `version` is AssumedVersion.
  bool connected = false;
  ServerVersion version;
  // Tables of more rows than this make a size-dependent finding an error
  // (-lintRows); at most this many, a warning.
  long long row_limit = 100000;
  // The database's answer for each table TablesToMeasure named; a table it
  // does not hold (yet) makes no size-dependent finding.
  std::map<TableRef, TableSize> tables;
};

// One section of a migration file to check.
struct SectionToLint {
  std::string path;
  std::string version;
  bool up = true;  // the up section (else the down section)
  SectionChanges changes;
  // Runs inside the migration's transaction (not with -noTransaction).
  bool in_transaction = true;
  // For an up section: the down section holds nothing.
  bool other_empty = false;
};

// The tables whose sizes the findings of `section` depend on.
std::vector<TableRef> TablesToMeasure(const SectionToLint& section,
                                      DbType db_type);

// The findings of `section`, in the order of its changes.
std::vector<Finding> Evaluate(const SectionToLint& section,
                              const LintFacts& facts);

// The severity of a finding on `table` whose danger grows with the table,
// and the words that say its size (" (about 120 rows)"); `applies` is
// false when the database does not hold the table.
struct SizeVerdict {
  bool applies = true;
  Severity severity = Severity::kError;
  std::string note;
};
SizeVerdict SizeOf(const TableRef& table, const LintFacts& facts);

// The findings of a file's own "lint" member (rule "lint-ignore"): an
// entry without a reason, or for no rule. They cannot be ignored.
std::vector<Finding> CheckIgnores(const std::string& path,
                                  const std::string& version,
                                  const LintSection& lint);
// Marks every finding of `findings` whose rule a valid entry of `lint`
// names as ignored, with its reason.
void ApplyIgnores(const LintSection& lint, std::vector<Finding>& findings);

}  // namespace quillfen::lint

#endif  // QUILLFEN_LINT_RULES_H_
