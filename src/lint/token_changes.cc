// MySQL and SQLite statements read by their leading words.
#include <algorithm>

#include "common/ascii.h"
#include "lint/sql_changes.h"
#include "lint/sql_tokens.h"

namespace quillfen::lint {
namespace {

using Tokens = std::vector<Token>;

// Reads forward through one statement's tokens.
class Cursor {
 public:
  // Keeps a reference to `tokens`, which must outlive the cursor.
  Cursor(const Tokens& tokens, std::size_t at = 0) : t_(tokens), at_(at) {}
  bool done() const { return at_ >= t_.size(); }
  // Null past the last token, so callers test the pointer before using it.
  const Token* peek(std::size_t ahead = 0) const {
    return at_ + ahead < t_.size() ? &t_[at_ + ahead] : nullptr;
  }
  // False past the end. Token::Is matches bare words only, so a quoted name such as `index` is
  // never mistaken for the keyword.
  bool Is(std::string_view word, std::size_t ahead = 0) const {
    const Token* t = peek(ahead);
    return t != nullptr && t->Is(word);
  }
  // Steps over `word` when it is next.
  bool Take(std::string_view word) {
    // On a mismatch the cursor stays put, which lets callers ignore the result for optional words.
    if (!Is(word)) return false;
    ++at_;
    return true;
  }
  // Stops at the end, so skipping too far leaves the cursor done rather than out of range.
  void Skip(std::size_t n = 1) { at_ = std::min(at_ + n, t_.size()); }
  // A table name, "schema.name" or "name"; empty when none is next.
  TableRef Table() {
    TableRef ref;
    const Token* first = peek();
    if (first == nullptr || !first->IsName()) return ref;
    ++at_;
    ref.name = first->text;
    // "app.users" gives schema "app" and name "users" and moves three tokens on. A dot with no
    // name after it is left unread. Keywords count as names here, so optional words must be taken
    // before Table or Name is called.
    if (const Token* dot = peek(); dot != nullptr && dot->IsSymbol('.')) {
      if (const Token* second = peek(1);
          second != nullptr && second->IsName()) {
        ref.schema = ref.name;
        ref.name = second->text;
        at_ += 2;
      }
    }
    return ref;
  }
  // Empty when no name is next, and the cursor then does not move.
  std::string Name() {
    const Token* t = peek();
    if (t == nullptr || !t->IsName()) return "";
    ++at_;
    return t->text;
  }
  std::size_t at() const { return at_; }

 private:
  const Tokens& t_;
  std::size_t at_;
};

// The clauses of an ALTER TABLE: token ranges split at commas outside
// parentheses.
std::vector<Tokens> Clauses(const Tokens& tokens, std::size_t from) {
  // Starts with one clause, so an empty range gives one empty clause, in which AlterClause finds
  // nothing.
  std::vector<Tokens> clauses(1);
  int depth = 0;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // Depth keeps the comma of a type inside its clause: "ADD a DECIMAL(10,2), DROP b" gives two
    // clauses, not three.
    if (t.IsSymbol('(')) ++depth;
    if (t.IsSymbol(')')) --depth;
    if (depth == 0 && t.IsSymbol(',')) {
      clauses.emplace_back();
      continue;
    }
    clauses.back().push_back(t);
  }
  return clauses;
}

// A word at parenthesis depth 0 of `tokens` from `from` on.
bool HasTopLevelWord(const Tokens& tokens, std::size_t from,
                     std::string_view word) {
  // Words inside parentheses belong to a subquery or expression and must not count for the
  // statement itself.
  int depth = 0;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].IsSymbol('(')) ++depth;
    if (tokens[i].IsSymbol(')')) --depth;
    if (depth == 0 && tokens[i].Is(word)) return true;
  }
  return false;
}

bool HasWord(const Tokens& tokens, std::string_view word) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](const Token& t) { return t.Is(word); });
}

// Two words in a row.
bool HasWords(const Tokens& tokens, std::string_view a, std::string_view b) {
  // Adding to i, rather than subtracting from the size, keeps the test right for an empty list.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].Is(a) && tokens[i + 1].Is(b)) return true;
  }
  return false;
}

// The value of an option "NAME [=] value" among `tokens`, upper-cased.
std::string OptionValue(const Tokens& tokens, std::string_view name) {
  // The first occurrence followed by a bare word wins; one without such a value is passed over.
  // "algorithm = inplace" gives "INPLACE".
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].Is(name)) continue;
    std::size_t v = i + 1;
    if (v < tokens.size() && tokens[v].IsSymbol('=')) ++v;
    if (v < tokens.size() && tokens[v].kind == Token::Kind::kWord) {
      return AsciiUpperCase(tokens[v].text);
    }
  }
  return "";
}

// ALGORITHM=INPLACE (or a cheaper one) with LOCK=NONE: the server builds
// the index without blocking writes, or refuses to run the statement.
bool OnlineOptions(const Tokens& tokens) {
  // Both options must be written out: a missing one reads as "" and the answer is false.
  const std::string algorithm = OptionValue(tokens, "ALGORITHM");
  return (algorithm == "INPLACE" || algorithm == "INSTANT" ||
          algorithm == "NOCOPY") &&
         OptionValue(tokens, "LOCK") == "NONE";
}

// Turns one statement at a time into changes appended to the caller's SqlChanges. Statement picks
// a handler by the leading word and passes it the same cursor, already past that word except for
// RENAME. A statement no handler knows adds nothing.
class Reader {
 public:
  Reader(DbType db_type, SqlChanges& out) : db_type_(db_type), out_(out) {}

  void Statement(const TokenStatement& s) {
    // Add copies this text into the change, so the pointer need only last for the current call.
    statement_ = &s.text;
    const Tokens& t = s.tokens;
    Cursor c(t);
    if (c.Take("CREATE")) return Create(t, c);
    if (c.Take("ALTER")) return Alter(t, c);
    if (c.Take("DROP")) return Drop(c);
    // Tested without stepping, so RenameTables itself skips both words.
    if (c.Is("RENAME") && c.Is("TABLE", 1)) return RenameTables(t, c);
    if (c.Take("UPDATE")) return Update(t, c);
    if (c.Take("DELETE")) return Delete(t, c);
    if (c.Take("TRUNCATE")) {
      c.Take("TABLE");
      return Add({Change::Kind::kTruncate, c.Table()});
    }
    TransactionControl(c);
  }

 private:
  void Add(Change change) {
    change.statement = *statement_;
    out_.changes.push_back(std::move(change));
  }

  void Create(const Tokens& t, Cursor& c) {
    c.Take("OR");
    c.Take("REPLACE");
    const bool unique =
        c.Take("UNIQUE") || c.Take("FULLTEXT") || c.Take("SPATIAL");
    if (c.Take("INDEX")) {
      // CREATE INDEX [IF NOT EXISTS] name ON table
      while (!c.done() && !c.Is("ON")) c.Skip();
      // The loop has passed the index name and any words before ON. Without an ON the cursor is at
      // the end and the change gets an empty table.
      c.Take("ON");
      Change change{Change::Kind::kCreateIndex, c.Table()};
      change.online = db_type_ == DbType::kMySQL && OnlineOptions(t);
      change.detail = unique ? "unique" : "";
      return Add(std::move(change));
    }
    c.Take("TEMPORARY");
    c.Take("TEMP");
    // Views, triggers and other objects add no change, though TokenChanges still counts the
    // statement.
    if (!c.Take("TABLE")) return;
    if (c.Take("IF")) {
      c.Take("NOT");
      c.Take("EXISTS");
    }
    Add({Change::Kind::kCreateTable, c.Table()});
  }

  void Alter(const Tokens& t, Cursor& c) {
    c.Take("ONLINE");
    c.Take("IGNORE");
    if (!c.Take("TABLE")) return;
    const TableRef table = c.Table();
    // The options are clauses of their own, so they are read from the whole statement and applied
    // to each clause. "ADD INDEX i (a), ALGORITHM=INPLACE, LOCK=NONE" splits into three clauses;
    // the first gives an online index and the other two match nothing in AlterClause.
    const bool online = OnlineOptions(t);
    for (const Tokens& clause : Clauses(t, c.at())) {
      AlterClause(table, clause, online);
    }
  }

  void AlterClause(const TableRef& table, const Tokens& clause, bool online) {
    Cursor c(clause);
    if (c.Take("ADD")) return AddClause(table, clause, c, online);
    if (c.Take("MODIFY")) {
      c.Take("COLUMN");
      return ChangeType(table, c.Name());
    }
    if (c.Take("CHANGE")) {
      c.Take("COLUMN");
      const std::string old_name = c.Name();
      const std::string new_name = c.Name();
      // CHANGE names the column twice even when the name stays. "CHANGE a b INT" gives a rename
      // and then a type change on b; "CHANGE a a BIGINT" gives the type change alone.
      if (!EqualsIgnoreAsciiCase(old_name, new_name)) {
        Change rename{Change::Kind::kRenameColumn, table, old_name};
        rename.detail = new_name;
        Add(std::move(rename));
      }
      return ChangeType(table, new_name);
    }
    if (c.Take("DROP")) {
      // These drop something other than a column. Without this test the keyword would be read as
      // the column's name, since COLUMN is optional.
      if (c.Is("INDEX") || c.Is("KEY") || c.Is("PRIMARY") || c.Is("FOREIGN") ||
          c.Is("CONSTRAINT") || c.Is("CHECK") || c.Is("PARTITION")) {
        return;
      }
      c.Take("COLUMN");
      if (c.Take("IF")) c.Take("EXISTS");
      return Add({Change::Kind::kDropColumn, table, c.Name()});
    }
    if (c.Take("RENAME")) {
      if (c.Take("COLUMN")) {
        Change rename{Change::Kind::kRenameColumn, table, c.Name()};
        c.Take("TO");
        rename.detail = c.Name();
        return Add(std::move(rename));
      }
      if (c.Is("INDEX") || c.Is("KEY") || c.Is("CONSTRAINT")) return;
      // Either word may introduce the new name, or neither.
      if (!c.Take("TO")) c.Take("AS");
      Change rename{Change::Kind::kRenameTable, table};
      rename.detail = c.Table().Display();
      return Add(std::move(rename));
    }
  }

  void AddClause(const TableRef& table, const Tokens& clause, Cursor& c,
                 bool online) {
    // ADD CONSTRAINT [name] UNIQUE ...: the name is optional.
    if (c.Take("CONSTRAINT") && !c.Is("UNIQUE") && !c.Is("PRIMARY") &&
        !c.Is("FOREIGN") && !c.Is("CHECK")) {
      // Steps over the constraint's name, so the tests below see its kind.
      c.Skip();
    }
    // Looks without stepping, because the same word decides `detail` below.
    if (c.Is("INDEX") || c.Is("KEY") || c.Is("UNIQUE") || c.Is("FULLTEXT") ||
        c.Is("SPATIAL") || c.Is("PRIMARY")) {
      Change index{Change::Kind::kCreateIndex, table};
      index.online = db_type_ == DbType::kMySQL && online;
      index.detail = c.Is("UNIQUE") || c.Is("PRIMARY") ? "constraint" : "";
      return Add(std::move(index));
    }
    // None of these adds a column, and the word would otherwise be taken for a column name.
    if (c.Is("FOREIGN") || c.Is("CHECK") || c.Is("PARTITION") ||
        c.Is("PERIOD") || c.Is("SYSTEM")) {
      return;
    }
    c.Take("COLUMN");
    if (c.Take("IF")) {
      c.Take("NOT");
      c.Take("EXISTS");
    }
    if (c.peek() != nullptr && c.peek()->IsSymbol('(')) return;
    Change column{Change::Kind::kAddColumn, table, c.Name()};
    // The search for DEFAULT starts after the column's name, so the name itself is not searched.
    const std::size_t def = c.at();
    column.not_null = HasWords(clause, "NOT", "NULL");
    // AUTO_INCREMENT and a generated column's AS count as defaults, since the server supplies the
    // values for existing rows.
    column.has_default = HasTopLevelWord(clause, def, "DEFAULT") ||
                         HasWord(clause, "AUTO_INCREMENT") ||
                         HasWord(clause, "AS");
    Add(column);
    // "ADD email TEXT NOT NULL UNIQUE" gives a column that is not null and has no default, then an
    // index change.
    if (HasWord(clause, "UNIQUE") || HasWords(clause, "PRIMARY", "KEY")) {
      Change index{Change::Kind::kCreateIndex, table};
      index.online = db_type_ == DbType::kMySQL && online;
      index.detail = "constraint";
      Add(std::move(index));
    }
  }

  // The new type is not passed on, unlike the changes made from records, which carry it in
  // `detail`.
  void ChangeType(const TableRef& table, const std::string& column) {
    Add({Change::Kind::kAlterColumnType, table, column});
  }

  void Drop(Cursor& c) {
    c.Take("TEMPORARY");
    if (c.Take("INDEX")) return;
    if (!c.Take("TABLE")) return;
    if (c.Take("IF")) c.Take("EXISTS");
    // One change per table: "DROP TABLE a, b CASCADE" gives a and b, and the missing comma after b
    // ends the loop before CASCADE is read.
    while (!c.done()) {
      TableRef table = c.Table();
      if (table.name.empty()) break;
      Add({Change::Kind::kDropTable, std::move(table)});
      const Token* comma = c.peek();
      if (comma == nullptr || !comma->IsSymbol(',')) break;
      c.Skip();
    }
  }

  // RENAME TABLE a TO b [, c TO d]
  void RenameTables(const Tokens& t, Cursor& c) {
    c.Skip(2);
    for (const Tokens& pair : Clauses(t, c.at())) {
      // Each pair gets its own cursor: "a TO b, c TO d" gives a change on a with b as detail, then
      // one on c with d.
      Cursor p(pair);
      Change rename{Change::Kind::kRenameTable, p.Table()};
      p.Take("TO");
      rename.detail = p.Table().Display();
      Add(std::move(rename));
    }
  }

  void Update(const Tokens& t, Cursor& c) {
    c.Take("LOW_PRIORITY");
    c.Take("OR");  // SQLite: UPDATE OR REPLACE ...
    // Skips one word only when it is a conflict word; an unconditional skip would swallow the
    // table name.
    c.Skip(c.Is("ROLLBACK") || c.Is("ABORT") || c.Is("REPLACE") ||
                   c.Is("FAIL") || c.Is("IGNORE")
               ? 1
               : 0);
    Change update{Change::Kind::kUpdate, c.Table()};
    // A WHERE inside a subquery does not limit the rows: "UPDATE t SET a = (SELECT b FROM u WHERE
    // u.id = 1)" stays unbounded.
    update.bounded = HasTopLevelWord(t, c.at(), "WHERE") ||
                     HasTopLevelWord(t, c.at(), "LIMIT");
    Add(std::move(update));
  }

  void Delete(const Tokens& t, Cursor& c) {
    while (!c.done() && !c.Is("FROM")) c.Skip();
    // Modifiers before FROM have been passed over; a DELETE without FROM adds no change.
    if (!c.Take("FROM")) return;
    Change del{Change::Kind::kDelete, c.Table()};
    del.bounded = HasTopLevelWord(t, c.at(), "WHERE") ||
                  HasTopLevelWord(t, c.at(), "LIMIT");
    Add(std::move(del));
  }

  void TransactionControl(Cursor& c) {
    const Token* first = c.peek();
    if (first == nullptr || first->kind != Token::Kind::kWord) return;
    // Rolling back to a savepoint leaves the transaction open, so ROLLBACK counts only without TO,
    // also after WORK or TRANSACTION. VACUUM is here because SQLite refuses to run it inside a
    // transaction.
    const bool control = first->Is("BEGIN") || first->Is("COMMIT") ||
                         first->Is("END") || first->Is("VACUUM") ||
                         (first->Is("START") && c.Is("TRANSACTION", 1)) ||
                         (first->Is("ROLLBACK") && !c.Is("TO", 1) &&
                          !(c.Is("WORK", 1) && c.Is("TO", 2)) &&
                          !(c.Is("TRANSACTION", 1) && c.Is("TO", 2)));
    if (!control) return;
    Change change{Change::Kind::kTransactionControl, {}};
    // Just the first word is kept: "start transaction" gives "START".
    change.detail = AsciiUpperCase(first->text);
    Add(std::move(change));
  }

  DbType db_type_;
  SqlChanges& out_;
  // Null until Statement sets it, and Add dereferences it, so Add may run only from within
  // Statement.
  const std::string* statement_ = nullptr;
};

}  // namespace

SqlChanges TokenChanges(std::string_view sql, DbType db_type) {
  SqlChanges out;
  // This vector owns the texts and tokens the reader points into, so it must live through the loop
  // below. Any database other than MySQL is read with SQLite's lexical rules.
  const std::vector<TokenStatement> statements = SplitStatements(
      sql, db_type == DbType::kMySQL ? Lexicon::kMySQL : Lexicon::kSQLite);
  out.statements = statements.size();
  Reader reader(db_type, out);
  for (const TokenStatement& s : statements) reader.Statement(s);
  return out;
}

}  // namespace quillfen::lint
