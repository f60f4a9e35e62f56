/*
 * Judges the changes of one migration section and gives back findings, each with a rule name, a
 * severity and a message saying what to do instead. TablesToMeasure names the tables whose size
 * matters; the answers go into LintFacts::tables, and Evaluate then walks the changes in order
 * with an Evaluator. Findings that depend on size pass through AddSized and SizeOf, which drop
 * them, soften them to a warning or keep them an error; the others have a severity fixed by the
 * rule and, for transaction control, the database. CheckIgnores and ApplyIgnores handle the
 * document's own "lint" entries: a bad entry becomes a finding, and a good one marks findings
 * without removing them.
 */
#include "lint/rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "common/ascii.h"
#include "pgparse/pg_parser.h"

namespace quillfen::lint {
namespace {

// The names here are what IsRule accepts in an ignore, so a rule that Evaluator raises under a
// name not listed could not be ignored. The array length is written out: more entries than 18 do
// not compile, while fewer leave entries with an empty name, and IsRule("") would then be true.
constexpr std::array<RuleDef, 18> kRules = {{
    {"index-not-online",
     "an index built on an existing table without letting writes go on"},
    {"concurrently-in-transaction",
     "CREATE INDEX CONCURRENTLY (or another CONCURRENTLY) inside a "
     "transaction or beside other statements"},
    {"add-column-not-null",
     "ADD COLUMN ... NOT NULL without a default on an existing table"},
    {"volatile-default",
     "an added column whose default (or kind) rewrites the table"},
    {"alter-column-type", "a column type change that rewrites the table"},
    {"set-not-null", "SET NOT NULL on an existing column"},
    {"constraint-not-valid",
     "a foreign key or check constraint added without NOT VALID"},
    {"drop-table", "DROP TABLE"},
    {"drop-column", "DROP COLUMN"},
    {"rename-table", "a table renamed"},
    {"rename-column", "a column renamed"},
    {"update-without-where", "UPDATE without WHERE"},
    {"delete-without-where", "DELETE without WHERE, or TRUNCATE"},
    {"transaction-control", "BEGIN, COMMIT, ROLLBACK or VACUUM in stored SQL"},
    {"empty-down", "an up section that drops data with an empty down section"},
    {"unparsed-sql", "stored SQL the PostgreSQL grammar refuses (unchecked)"},
    {"table-copy",
     "MySQL would copy a table of more than -lintRows rows to alter it"},
    {"lint-ignore", "an ignore in the document without a reason or rule"},
}};

// These are the kinds for which Evaluator::Check can call AddSized, and the two must be kept in
// step. A kind that uses AddSized but is left out here is not measured on its account, so SizeOf
// may find no entry for its table and report an error of unknown size even for a tiny one.
bool IsSized(Change::Kind kind) {
  switch (kind) {
    case Change::Kind::kCreateIndex:
    case Change::Kind::kAddColumn:
    case Change::Kind::kAlterColumnType:
    case Change::Kind::kSetNotNull:
    case Change::Kind::kAddConstraint:
    case Change::Kind::kUpdate:
    case Change::Kind::kDelete:
    case Change::Kind::kTruncate:
      return true;
    default:
      return false;
  }
}

std::string Rows(const TableSize& size) {
  const std::string n = std::to_string(size.rows);
  // This comes first because the count stopped early: rows is then a lower bound, not the size. A
  // count cut off at 1000 reads "more than 1000 rows".
  if (size.more) return "more than " + n + " rows";
  // Only a counted zero proves a table empty. An estimate of zero falls through and reads "about 0
  // rows".
  if (size.rows == 0 && !size.estimated) return "empty";
  const std::string rows = size.rows == 1 ? " row" : " rows";
  return (size.estimated ? "about " : "") + n + rows;
}

// The name is not escaped, so the result is for messages and not for SQL.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The tables `changes` create, by name (a schema given or not).
std::set<std::string> CreatedTables(const Changes& changes) {
  std::set<std::string> names;
  for (const Change& c : changes) {
    if (c.kind == Change::Kind::kCreateTable) {
      // Folding the case lets CREATE TABLE Users cover a later change to users. Created and
      // TablesToMeasure look names up the same way, and all three must agree.
      names.insert(AsciiLowerCase(c.table.name));
    }
  }
  return names;
}

// Holds references to the section and the facts, so both must outlive it. It serves for one Run,
// which moves the findings out.
class Evaluator {
 public:
  // The created tables are gathered from the whole section before any change is checked, so a
  // table counts as new wherever in the section its CREATE TABLE stands.
  Evaluator(const SectionToLint& s, const LintFacts& facts)
      : s_(s), f_(facts), created_(CreatedTables(s.changes.changes)) {}

  std::vector<Finding> Run() {
    bool destructive = false;
    for (const Change& c : s_.changes.changes) {
      Check(c);
      // Decided from the kind alone, whether or not Check made a finding: dropping a table that
      // the section itself creates still counts here. A DELETE with a bound does not.
      destructive |= c.kind == Change::Kind::kDropTable ||
                     c.kind == Change::Kind::kDropColumn ||
                     c.kind == Change::Kind::kTruncate ||
                     (c.kind == Change::Kind::kDelete && !c.bounded);
    }
    // Raised at most once for a section and after the findings of its changes. It concerns the
    // section as a whole, so it passes no change, and its table and statement stay empty.
    if (s_.up && destructive && s_.other_empty) {
      Add("empty-down", Severity::kWarning,
          "the up section drops data and the down section is empty, so "
          "\"quillfen down\" cannot even bring the schema back: write a down "
          "section that recreates what the up section drops",
          nullptr);
    }
    // The move must be written out, since returning a member would otherwise copy it.
    return std::move(findings_);
  }

 private:
  bool Created(const TableRef& t) const {
    return created_.contains(AsciiLowerCase(t.name));
  }

  void Add(std::string_view rule, Severity severity, std::string message,
           const Change* c) {
    Finding f;
    f.path = s_.path;
    f.version = s_.version;
    f.rule = std::string(rule);
    f.severity = severity;
    f.message = std::move(message);
    if (c != nullptr) {
      f.table = c->table.Display();
      f.statement = c->statement;
    }
    findings_.push_back(std::move(f));
  }

  // A finding whose danger grows with the table: none on a table this
  // section creates or the database does not hold.
  void AddSized(std::string_view rule, const Change& c,
                const std::string& before, const std::string& after) {
    // Must come before SizeOf: offline, SizeOf knows no sizes and would make an error of a table
    // that starts out empty in this very section.
    if (Created(c.table)) return;
    SizeVerdict size = SizeOf(c.table, f_);
    if (!size.applies) return;
    // The note opens with a space and ends with a parenthesis, so `before` must end without a
    // space and `after` must begin with its own punctuation: "... until the index is built" + "
    // (empty)" + ": build it online ...".
    Add(rule, size.severity, before + size.note + after, &c);
  }

  bool Postgres() const { return f_.db_type == DbType::kPostgres; }
  bool MySql() const { return f_.db_type == DbType::kMySQL; }

  // Gives at most one finding for a change. The switch has no default, so a compiler that warns
  // about unhandled enumerators points here when a kind is added.
  void Check(const Change& c) {
    const std::string t = Quoted(c.table.Display());
    // Made for all kinds, though only the column cases use it.
    const std::string col = Quoted(c.column);
    switch (c.kind) {
      case Change::Kind::kCreateIndex:
      case Change::Kind::kDropIndex:
        return Index(c, t);
      case Change::Kind::kAddColumn:
        return AddColumn(c, t, col);
      case Change::Kind::kAlterColumnType:
        // SQLite has no ALTER TABLE clause that changes a column's type.
        if (f_.db_type == DbType::kSQLite) return;
        return AddSized(
            "alter-column-type", c,
            "changing the type of " + col + " rewrites table " + t +
                (MySql() ? " as a copy, blocking writes"
                         : " and its indexes under an exclusive lock"),
            ", unless the old type converts without (a varchar made longer, "
            "varchar to text): add a new column, fill it in batches and move "
            "the application over to it instead");
      case Change::Kind::kSetNotNull:
        if (!Postgres()) return;
        return AddSized(
            "set-not-null", c,
            "SET NOT NULL on " + col + " reads all of table " + t +
                " under an exclusive lock",
            ": add CHECK (" + c.column +
                " IS NOT NULL) NOT VALID first and VALIDATE CONSTRAINT it in "
                "a later migration; SET NOT NULL then needs no scan "
                "(PostgreSQL 12 and later)");
      case Change::Kind::kAddConstraint:
        if (!Postgres()) return;
        // What `detail` holds depends on the kind: here the sort of constraint, for a rename the
        // new name, for unparsed SQL the parser's complaint, and for transaction control the
        // command.
        return AddSized(
            "constraint-not-valid", c,
            "adding the " + c.detail + " constraint reads all of table " + t +
                " while writes to it wait",
            ": add it with NOT VALID and VALIDATE CONSTRAINT it in a later "
            "migration, which lets writes go on");
      case Change::Kind::kDropTable:
        // A table made in this section holds no earlier data and no running application knows it,
        // so dropping or renaming it, or its columns, is no finding.
        if (Created(c.table)) return;
        // Goes through Add and not AddSized, as do the column drop and the renames: the running
        // application breaks however few rows there are, so the size does not soften the error.
        return Add("drop-table", Severity::kError,
                   "dropping table " + t +
                       " loses its data and breaks every running copy of "
                       "the application that still uses it: release the "
                       "application without it first, then drop it (and say "
                       "so in the document's \"lint\" member)",
                   &c);
      case Change::Kind::kDropColumn:
        if (Created(c.table)) return;
        return Add("drop-column", Severity::kError,
                   "dropping column " + col + " of " + t +
                       " loses its data and breaks every running copy of the "
                       "application that still reads or writes it" +
                       (f_.db_type == DbType::kSQLite
                            ? " (and SQLite rewrites the table)"
                            : "") +
                       ": release the application without it first, then "
                       "drop it",
                   &c);
      case Change::Kind::kRenameTable:
        if (Created(c.table)) return;
        return Add("rename-table", Severity::kError,
                   "renaming table " + t + " to " + Quoted(c.detail) +
                       " breaks the running application, which still uses "
                       "the old name: make the new table (or a view of the "
                       "new name) beside it, move the application over, then "
                       "drop the old one",
                   &c);
      case Change::Kind::kRenameColumn:
        if (Created(c.table)) return;
        return Add("rename-column", Severity::kError,
                   "renaming column " + col + " of " + t + " to " +
                       Quoted(c.detail) +
                       " breaks the running application, which still uses "
                       "the old name: add the new column, write both, fill "
                       "it, move reads over, then drop the old one",
                   &c);
      case Change::Kind::kUpdate:
        // A bounded statement names only part of the table, by a WHERE or, for MySQL, also by a
        // LIMIT.
        if (c.bounded) return;
        return AddSized("update-without-where", c,
                        "UPDATE without WHERE changes every row of " + t +
                            " in one transaction, holding all their locks",
                        ": update in batches, each with a WHERE clause");
      case Change::Kind::kDelete:
        if (c.bounded) return;
        return AddSized("delete-without-where", c,
                        "DELETE without WHERE removes every row of " + t,
                        ": give it a WHERE clause, or delete in batches");
      case Change::Kind::kTruncate:
        // Shares its rule with DELETE, so one ignore covers both. There is no test of `bounded`,
        // as TRUNCATE takes no WHERE.
        return AddSized(
            "delete-without-where", c,
            "TRUNCATE removes every row of " + t + " under an exclusive lock",
            ": delete only what must go, with a WHERE clause");
      case Change::Kind::kTransactionControl:
        return TransactionControl(c);
      case Change::Kind::kUnparsed:
        return Add("unparsed-sql", Severity::kWarning,
                   "the PostgreSQL " + std::to_string(kPgParserMajorVersion) +
                       " grammar refuses this stored SQL (" + c.detail +
                       "), so none of its statements was checked",
                   &c);
      case Change::Kind::kCreateTable:
        return;
    }
  }

  // Takes both creating and dropping an index. A DROP INDEX can only be flagged for CONCURRENTLY;
  // a plain one leaves at the test of the kind further down.
  void Index(const Change& c, const std::string& t) {
    if (c.concurrently) {
      if (!Postgres()) return;
      // The transaction is looked at first, so it is the reason named when both hold. A single
      // statement outside a transaction leaves `why` null and passes: that is the form the advice
      // asks for.
      const char* why = s_.in_transaction
                            ? "this migration runs in a transaction"
                        : s_.changes.statements > 1
                            ? "this migration sends it beside other "
                              "statements, which PostgreSQL runs as one "
                              "transaction block"
                            : nullptr;
      if (why == nullptr) return;
      return Add("concurrently-in-transaction", Severity::kError,
                 std::string("a CONCURRENTLY statement cannot run inside a "
                             "transaction block, and ") +
                     why +
                     ": give it a migration of its own that says "
                     "\"transaction\": false",
                 &c);
    }
    if (c.kind != Change::Kind::kCreateIndex || c.online) return;
    if (f_.db_type == DbType::kSQLite) return;  // no way to build one online
    if (MySql()) {
      return AddSized(
          "index-not-online", c,
          "building this index on table " + t + " may block writes to it",
          ": add ALGORITHM=INPLACE, LOCK=NONE, so that MySQL "
          "builds it while writes go on or refuses to start");
    }
    // ADD CONSTRAINT has no CONCURRENTLY of its own, so the advice here takes two steps instead of
    // the one given for CREATE INDEX below.
    if (c.detail == "constraint") {
      return AddSized(
          "index-not-online", c,
          "this unique or primary key constraint builds its index with "
          "writes to table " +
              t + " blocked",
          ": build the index first with CREATE UNIQUE INDEX CONCURRENTLY, "
          "then add the constraint USING INDEX");
    }
    AddSized("index-not-online", c,
             "CREATE INDEX blocks writes to table " + t +
                 " until the index is built",
             ": build it online (quillfen -online add add_index), or use "
             "CREATE INDEX CONCURRENTLY (free SQL) in a migration that says "
             "\"transaction\": false");
  }

  void AddColumn(const Change& c, const std::string& t,
                 const std::string& col) {
    // A column with `rewrite` set, such as a serial or identity one, gets values for the existing
    // rows, so NOT NULL does not fail on them. This condition and the one for volatile-default
    // exclude each other, so a column is never flagged twice.
    if (c.not_null && !c.has_default && c.rewrite.empty()) {
      AddSized("add-column-not-null", c,
               "adding NOT NULL column " + col + " without a default to " + t +
                   (MySql() ? " fills it with its type's implicit default"
                            : " fails once the table has rows") +
                   ", and the running application's inserts that do not set "
                   "it fail",
               ": give it a default, or add it nullable, fill it and set NOT "
               "NULL later");
    }
    if (!Postgres()) return;
    std::string why = c.rewrite;
    // From version 11, PostgreSQL keeps a constant default in the catalogue and leaves the rows
    // alone; before that any default rewrites the table. A major of 0 means the version text had
    // no leading number, and it is not taken for an old server. "10.23" gives major 10 and so a
    // finding, "15.4" gives none.
    if (why.empty() && c.has_default && f_.version.major > 0 &&
        f_.version.major < 11) {
      why = "a default on PostgreSQL " + f_.version.text;
    }
    if (why.empty()) return;
    AddSized("volatile-default", c,
             "adding column " + col + " with " + why + " rewrites table " + t +
                 " under an exclusive lock",
             ": add the column without it, then set the default and fill the "
             "existing rows in batches");
  }

  // MySQL gets a warning where the others get an error: its DDL commits implicitly, so a
  // transaction covers less there in any case.
  void TransactionControl(const Change& c) {
    // VACUUM needs its own message, because it neither opens nor ends a transaction but refuses to
    // run in one.
    if (c.detail == "VACUUM") {
      return Add("transaction-control",
                 MySql() ? Severity::kWarning : Severity::kError,
                 "VACUUM cannot run inside a transaction, where quillfen runs "
                 "migrations: run it outside of them",
                 &c);
    }
    Add("transaction-control", MySql() ? Severity::kWarning : Severity::kError,
        c.detail +
            " in stored SQL opens or ends a transaction behind quillfen's "
            "back, so the migration's own transaction (and -rehearse) no "
            "longer covers what follows: leave transactions to quillfen, "
            "which runs each migration in one (-noTransaction runs it "
            "without)",
        &c);
  }

  const SectionToLint& s_;
  const LintFacts& f_;
  const std::set<std::string> created_;
  std::vector<Finding> findings_;
};

// The result points into `text` and lives no longer than it does. Text that is all blanks gives an
// empty view, which is how a reason of "  " comes to count as missing.
std::string_view TrimmedView(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  // A non-blank character exists by now, so the second search cannot fail. For "  ab " start is 2
  // and the last is 3, giving a length of 2.
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string_view SeverityWord(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

std::span<const RuleDef> Rules() { return kRules; }

bool IsRule(std::string_view name) {
  return std::any_of(kRules.begin(), kRules.end(),
                     [&](const RuleDef& r) { return r.name == name; });
}

ServerVersion AssumedVersion(DbType db_type) {
  switch (db_type) {
    case DbType::kPostgres:
      return {kPgParserMajorVersion, 0, std::to_string(kPgParserMajorVersion)};
    case DbType::kSQLite:
      return {3, 0, "3"};
    case DbType::kMySQL:
      // Leaves the switch for the return below, so that the function has a value to give on every
      // path.
      break;
  }
  return {8, 0, "8.0"};
}

ServerVersion ParseServerVersion(std::string_view text) {
  ServerVersion v;
  v.text = std::string(text);
  const char* p = text.data();
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, and on failure leaves the number at
  // 0. "10.11.6-MariaDB" gives 10, then 11 from after the dot; text without a leading number gives
  // 0 and 0.
  p = std::from_chars(p, end, v.major).ptr;
  if (p != end && *p == '.') std::from_chars(p + 1, end, v.minor);
  return v;
}

std::vector<TableRef> TablesToMeasure(const SectionToLint& section,
                                      DbType /*db_type*/) {
  const std::set<std::string> created = CreatedTables(section.changes.changes);
  // The set makes the result sorted and free of duplicates, so several changes to one table ask
  // for its size once.
  std::set<TableRef> tables;
  for (const Change& c : section.changes.changes) {
    if (IsSized(c.kind) && !c.table.name.empty() &&
        !created.contains(AsciiLowerCase(c.table.name))) {
      tables.insert(c.table);
    }
  }
  return {tables.begin(), tables.end()};
}

// The verdict starts out as an error that applies, so the two returns for an unknown size treat
// the table as a large one.
SizeVerdict SizeOf(const TableRef& table, const LintFacts& facts) {
  SizeVerdict v;
  if (!facts.connected) {
    v.note = " (offline, so its size is unknown)";
    return v;
  }
  auto it = facts.tables.find(table);
  if (it == facts.tables.end()) {
    v.note = " (its size is unknown)";
    return v;
  }
  const TableSize& size = it->second;
  if (!size.exists) {
    // No note is needed: AddSized drops the finding when `applies` is false.
    v.applies = false;
    return v;
  }
  // Exactly the limit is still small, unless the count stopped there. With a limit of 1000, a
  // counted 1000 is a warning, while "more than 1000" is an error although rows is 1000 in both.
  const bool large = size.more || size.rows > facts.row_limit;
  v.severity = large ? Severity::kError : Severity::kWarning;
  v.note =
      " (" + Rows(size) +
      (large ? ", over -lintRows " + std::to_string(facts.row_limit) : "") +
      ")";
  return v;
}

std::vector<Finding> Evaluate(const SectionToLint& section,
                              const LintFacts& facts) {
  return Evaluator(section, facts).Run();
}

// Tests each entry in turn and reports only the first thing wrong with it, so an entry gives one
// finding at most.
std::vector<Finding> CheckIgnores(const std::string& path,
                                  const std::string& version,
                                  const LintSection& lint) {
  std::vector<Finding> findings;
  for (const LintIgnore& ignore : lint.Ignore) {
    std::string message;
    // The comparison is exact, so a misspelt rule is reported here and not silently without
    // effect.
    if (!IsRule(ignore.Rule)) {
      message = "the \"lint\" member ignores " + Quoted(ignore.Rule) +
                ", which is no rule (\"quillfen help lint\" lists them)";
    } else if (ignore.Rule == "lint-ignore") {
      message = "the \"lint\" member cannot ignore its own rule";
    } else if (TrimmedView(ignore.Reason).empty()) {
      message = "the \"lint\" member ignores " + Quoted(ignore.Rule) +
                " without a reason: say in \"reason\" why the finding is "
                "safe to pass over";
    } else {
      continue;
    }
    Finding f;
    f.path = path;
    f.version = version;
    f.rule = "lint-ignore";
    f.severity = Severity::kError;
    f.message = std::move(message);
    findings.push_back(std::move(f));
  }
  return findings;
}

// Compares rules only, not paths, so `findings` must hold just those of the file that `lint` comes
// from.
void ApplyIgnores(const LintSection& lint, std::vector<Finding>& findings) {
  for (const LintIgnore& ignore : lint.Ignore) {
    // Skips what CheckIgnores reports. An unknown rule needs no test here, as no finding carries
    // its name.
    if (ignore.Rule == "lint-ignore" || TrimmedView(ignore.Reason).empty()) {
      continue;
    }
    for (Finding& f : findings) {
      // The first valid entry for a rule wins, and a later one does not replace its reason.
      if (f.rule == ignore.Rule && f.ignored_because.empty()) {
        f.ignored_because = ignore.Reason;
      }
    }
  }
}

}  // namespace quillfen::lint
