/*
 * Edits a stored CREATE TABLE statement as text, without building a syntax tree. Parsing cuts it
 * into a head up to the opening bracket, the comma-separated items and a tail from the closing
 * bracket; callers change the items and join the three again. Tokens carry byte offsets, so text
 * that is not edited keeps its spelling. Edits inside a column split that column's current text
 * afresh, so nothing goes stale after an earlier edit.
 */
#include "sql/table_definition.h"

#include "common/ascii.h"

namespace quillfen::sql {
namespace {

// Offsets into the text that was tokenised, quotes included. A token holds no copy, so it must be
// read together with that same text.
struct Token {
  enum class Kind { kWord, kName, kString, kPunct };
  Kind kind;
  size_t begin;
  size_t end;  // one past the last byte
};

// Bytes from 0x80 up count, so a UTF-8 name stays one token; the cast matters where char is signed
// and such bytes are negative.
bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// SQLite's tokens of `text`, white space and comments left out. Fails when
// a quote or a comment does not close.
Result<std::vector<Token>> Tokens(std::string_view text) {
  std::vector<Token> out;
  size_t i = 0;
  auto unclosed = [](const char* what) {
    return Status(ErrorKind::kFile, std::string("the table's definition has ") +
                                        what + " that does not close");
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
        c == '\v') {
      ++i;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? text.size() : nl + 1;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      // The search starts past the opening two bytes, so one star cannot both open and close the
      // comment.
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return unclosed("a comment");
      i = close + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char closing = c == '[' ? ']' : c;
      size_t j = i + 1;
      for (;;) {
        j = text.find(closing, j);
        if (j == std::string_view::npos) return unclosed("a quote");
        // A doubled quote stands for one; brackets have no escape.
        if (closing != ']' && j + 1 < text.size() && text[j + 1] == closing) {
          j += 2;
          continue;
        }
        break;
      }
      out.push_back(
          {c == '\'' ? Token::Kind::kString : Token::Kind::kName, i, j + 1});
      i = j + 1;
    } else if (IsWordByte(c)) {
      size_t j = i;
      while (j < text.size() && IsWordByte(text[j])) ++j;
      out.push_back({Token::Kind::kWord, i, j});
      i = j;
    } else {
      out.push_back({Token::Kind::kPunct, i, i + 1});
      ++i;
    }
  }
  return out;
}

// Empty for quoted names, strings and punctuation, so a column called "check" in quotes is not
// mistaken for the keyword CHECK.
std::string Upper(std::string_view text, const Token& t) {
  return t.kind == Token::Kind::kWord
             ? AsciiUpperCase(text.substr(t.begin, t.end - t.begin))
             : "";
}

bool IsPunct(std::string_view text, const Token& t, char c) {
  return t.kind == Token::Kind::kPunct && text[t.begin] == c;
}

// The index of the token that closes the bracket opened at `open`, or the
// token count when it does not close.
size_t Closing(std::string_view text, const std::vector<Token>& tokens,
               size_t open) {
  // Brackets inside strings and quoted names are not punctuation tokens and do not count. For (a
  // (b)) the depth goes 1, 2, 1, 0 and the last token is the answer.
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (IsPunct(text, tokens[i], '(')) ++depth;
    if (IsPunct(text, tokens[i], ')') && --depth == 0) return i;
  }
  return tokens.size();
}

std::string_view Trimmed(std::string_view s) {
  const char* kWhite = " \t\n\r\f\v";
  const size_t first = s.find_first_not_of(kWhite);
  // Without this return, an all-white string would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

// One constraint of a column definition: where it stands in the item's
// text and what kind it is (the keyword after CONSTRAINT name, if named).
struct Segment {
  size_t begin;
  size_t end;
  std::string kind;  // "NOT" (NOT NULL), "NULL", "DEFAULT", "PRIMARY", ...
  std::string name;  // after CONSTRAINT, unquoted
};

// The constraints of column definition `text` (tokens `tokens`, the
// column's name first), and where its type ends.
struct ColumnParts {
  size_t type_begin = 0;
  size_t type_end = 0;  // the type is text[type_begin, type_end)
  std::vector<Segment> segments;
};

bool StartsConstraint(const std::string& word) {
  for (const char* k :
       {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
        "COLLATE", "REFERENCES", "GENERATED", "AS"}) {
    if (word == k) return true;
  }
  return false;
}

// Walks the tokens after the column's name, opening a segment at a keyword that starts a
// constraint and stretching the latest segment over what follows. For qty INT NOT NULL DEFAULT -1
// the segments are NOT NULL and DEFAULT -1.
ColumnParts SplitColumn(std::string_view text,
                        const std::vector<Token>& tokens) {
  ColumnParts parts;
  parts.type_begin = tokens.empty() ? 0 : tokens[0].end;
  parts.type_end = parts.type_begin;
  bool in_type = true;
  int naming = 0;          // tokens still to come of "CONSTRAINT name KIND"
  bool value_due = false;  // the operand of DEFAULT comes next
  std::string prev;
  for (size_t i = 1; i < tokens.size(); ++i) {
    size_t last = i;
    // A bracketed group is taken in one step, so the NOT in CHECK (a IS NOT NULL) opens no
    // segment. The min keeps last a valid index when the bracket does not close.
    if (IsPunct(text, tokens[i], '(')) {
      last = std::min(Closing(text, tokens, i), tokens.size() - 1);
    }
    const std::string word = Upper(text, tokens[i]);
    const std::string next =
        last + 1 < tokens.size() ? Upper(text, tokens[last + 1]) : "";
    // Keywords that belong to the constraint before them: the NULL of DEFAULT NULL, NOT NULL and
    // ON DELETE SET NULL, the NOT of NOT DEFERRABLE, the AS of GENERATED ALWAYS AS. Were the NULL
    // of SET NULL its own segment, ChangedColumn would drop it and leave a broken foreign key.
    const bool continues = naming > 0 || value_due || prev == "SET" ||
                           (word == "NULL" && prev == "NOT") ||
                           (word == "NOT" && next == "DEFERRABLE") ||
                           (word == "AS" && prev == "ALWAYS");
    // A sign leaves the operand still due: in DEFAULT -5 it is the 5 that completes it.
    const bool sign = value_due && (IsPunct(text, tokens[i], '-') ||
                                    IsPunct(text, tokens[i], '+'));
    if (!continues && StartsConstraint(word)) {
      in_type = false;
      parts.segments.push_back({tokens[i].begin, tokens[last].end, word, ""});
      if (word == "CONSTRAINT") naming = 2;
      if (word == "DEFAULT") value_due = true;
    } else if (in_type) {
      parts.type_end = tokens[last].end;
    } else {
      // There is a segment to extend here, because in_type turns false only where one is pushed.
      Segment& s = parts.segments.back();
      s.end = tokens[last].end;
      if (naming == 2) {
        s.name = Unquoted(
            text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin));
      } else if (naming == 1) {
        // The kind replaces CONSTRAINT, so a named NOT NULL is found under NOT just like an
        // unnamed one.
        s.kind = word;
        if (word == "DEFAULT") value_due = true;
      }
      if (naming > 0) {
        --naming;
      } else if (value_due && !sign) {
        value_due = false;
      }
    }
    prev = word;
    i = last;
  }
  return parts;
}

}  // namespace

// Text in single quotes, or without a matching pair of quotes, comes back as it is.
std::string Unquoted(std::string_view name) {
  if (name.size() < 2) return std::string(name);
  const char open = name.front();
  const char close = open == '[' ? ']' : open;
  if ((open != '"' && open != '`' && open != '[') || name.back() != close) {
    return std::string(name);
  }
  std::string out;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    out += name[i];
    // A doubled quote yields one: "a""b" gives a"b. The i + 2 bound keeps the closing quote from
    // being taken as half of a pair.
    if (open != '[' && name[i] == close && i + 2 < name.size() &&
        name[i + 1] == close) {
      ++i;
    }
  }
  return out;
}

// The head ends with the opening bracket and the tail starts with the closing one, so code that
// replaces the head must keep its bracket.
std::string TableDefinition::Text() const {
  std::string out = head;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i].text;
  }
  return out + tail;
}

// The pointer goes into items, so adding or erasing an item can invalidate it.
TableItem* TableDefinition::FindColumn(std::string_view name) {
  for (TableItem& item : items) {
    if (!item.column.empty() && EqualsIgnoreAsciiCase(item.column, name)) {
      return &item;
    }
  }
  return nullptr;
}

// Text that cannot be tokenised counts as not generated. SQLite accepts no inserted value for a
// generated column, so the rebuild leaves such columns out of its copy.
bool TableDefinition::IsGenerated(const TableItem& item) {
  Result<std::vector<Token>> tokens = Tokens(item.text);
  if (!tokens.ok()) return false;
  for (const Segment& s : SplitColumn(item.text, *tokens).segments) {
    if (s.kind == "GENERATED" || s.kind == "AS") return true;
  }
  return false;
}

Result<TableDefinition> ParseTableDefinition(std::string_view create) {
  QF_ASSIGN_OR_RETURN(std::vector<Token> tokens, Tokens(create));
  const std::vector<Token>& t = tokens;
  auto refuse = [](const std::string& why) {
    return Status(ErrorKind::kFile, "the table's definition " + why);
  };
  if (t.size() < 2 || Upper(create, t[0]) != "CREATE") {
    return refuse("is not a CREATE TABLE statement");
  }
  size_t open = 1;
  // The scan stops at the first bracket, so the AS of a generated column further in is not
  // refused.
  for (; open < t.size() && !IsPunct(create, t[open], '('); ++open) {
    const std::string word = Upper(create, t[open]);
    if (word == "AS" || word == "VIRTUAL") {
      return refuse(
          "is not a list of columns (CREATE TABLE ... AS, or a "
          "virtual table)");
    }
  }
  const size_t close = open < t.size() ? Closing(create, t, open) : t.size();
  if (close >= t.size()) return refuse("has brackets that do not close");

  TableDefinition def;
  def.head = std::string(create.substr(0, t[open].end));
  // Table options after the closing bracket, such as WITHOUT ROWID, survive in the tail.
  def.tail = std::string(create.substr(t[close].begin));
  size_t item_begin = t[open].end;
  // The token range decides what the item is; its text runs from item_begin to end_offset.
  // item_begin is captured by reference, so the loop below must move it past the comma after each
  // call.
  auto add_item = [&](size_t first, size_t end_token, size_t end_offset) {
    TableItem item;
    item.text = std::string(
        Trimmed(create.substr(item_begin, end_offset - item_begin)));
    if (first < end_token) {
      const std::string word = Upper(create, t[first]);
      const std::string_view lead =
          create.substr(t[first].begin, t[first].end - t[first].begin);
      if (word == "CONSTRAINT") {
        if (first + 1 < end_token) {
          item.constraint = Unquoted(create.substr(
              t[first + 1].begin, t[first + 1].end - t[first + 1].begin));
        }
      } else if (word != "PRIMARY" && word != "UNIQUE" && word != "CHECK" &&
                 word != "FOREIGN") {
        // A quoted lead such as "primary" has an empty word and so lands here as a column.
        item.column = Unquoted(lead);
      }
    }
    def.items.push_back(std::move(item));
  };
  size_t first = open + 1;
  for (size_t i = open + 1; i < close; ++i) {
    // Skipping the group keeps its commas from splitting the item: b DECIMAL(10, 2) stays whole.
    if (IsPunct(create, t[i], '(')) {
      i = Closing(create, t, i);
      continue;
    }
    if (IsPunct(create, t[i], ',')) {
      add_item(first, i, t[i].begin);
      item_begin = t[i].end;
      first = i + 1;
    }
  }
  // The last item has no comma after it; the closing bracket ends it.
  add_item(first, close, t[close].begin);
  return def;
}

// Keeps the name and the other constraints, and writes type, NOT NULL and DEFAULT anew. With type
// BIGINT, not_null false and default 0, qty INT NOT NULL DEFAULT 1 CHECK (qty > 0) becomes qty
// BIGINT DEFAULT 0 CHECK (qty > 0). Text that cannot be tokenised is returned unchanged.
std::string ChangedColumn(const TableItem& item, const std::string& type,
                          bool not_null, const std::string& default_value) {
  Result<std::vector<Token>> tokens = Tokens(item.text);
  if (!tokens.ok() || tokens->empty()) return item.text;
  const std::string_view text = item.text;
  const ColumnParts parts = SplitColumn(text, *tokens);
  std::string out(text.substr(0, (*tokens)[0].end));
  out += " " + type;
  if (not_null) out += " NOT NULL";
  if (!default_value.empty()) out += " DEFAULT " + default_value;
  for (const Segment& s : parts.segments) {
    if (s.kind == "NOT" || s.kind == "NULL" || s.kind == "DEFAULT") continue;
    out += " ";
    out += text.substr(s.begin, s.end - s.begin);
  }
  return out;
}

// Tries whole table constraints first, then constraints named inside a column, and removes just
// the first match. False means that no constraint has the name.
bool RemoveConstraint(TableDefinition& def, std::string_view name) {
  for (size_t i = 0; i < def.items.size(); ++i) {
    if (!def.items[i].constraint.empty() &&
        EqualsIgnoreAsciiCase(def.items[i].constraint, name)) {
      def.items.erase(def.items.begin() + static_cast<long>(i));
      return true;
    }
  }
  for (TableItem& item : def.items) {
    if (item.column.empty()) continue;
    Result<std::vector<Token>> tokens = Tokens(item.text);
    if (!tokens.ok()) continue;
    for (const Segment& s : SplitColumn(item.text, *tokens).segments) {
      if (s.name.empty() || !EqualsIgnoreAsciiCase(s.name, name)) continue;
      // Removing fk_a from a INT CONSTRAINT fk_a REFERENCES p (id) NOT NULL joins a INT and NOT
      // NULL with one space.
      const std::string before(Trimmed(item.text.substr(0, s.begin)));
      const std::string after(Trimmed(item.text.substr(s.end)));
      item.text = after.empty() ? before : before + " " + after;
      return true;
    }
  }
  return false;
}

}  // namespace quillfen::sql
