/*
 * Turns a Migration into its SQL text and back, working on line offsets so that a section's SQL is
 * cut out as one span. The encoder first refuses what the decoder would read differently, using
 * the same two directive tests, then writes header, up and down in that order. The decoder walks
 * the lines once with a state that moves from header to up to down, and fails at the first line
 * that does not fit.
 */
#include "document/sql_document.h"

#include <vector>

namespace quillfen {
namespace {

constexpr std::string_view kPrefix = "-- quillfen:";

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// "--quillfen:up", "-- Quillfen: up", "--  quillfen:up": meant as a
// directive, and silently SQL comments if taken as written.
bool LooksLikeDirective(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line.substr(i, 2) != "--") return false;
  i = line.find_first_not_of(" \t", i + 2);
  if (i == std::string_view::npos) return false;
  std::string word;
  // Compares the first 8 characters alone, so whatever follows the word does not matter: "--
  // quillfen notes" matches too. Setting bit 0x20 lowers ASCII letters, 'Q' (0x51) to 'q' (0x71).
  for (; i < line.size() && word.size() < 8; ++i) {
    word += static_cast<char>(line[i] | 0x20);
  }
  return word == "quillfen";
}

Status LineError(size_t line, const std::string& what) {
  return Status(ErrorKind::kFile, "line " + std::to_string(line) + ": " + what);
}

// One line of the text: where it begins and ends, its line end apart.
struct Line {
  size_t begin;
  size_t end;   // before the line feed (a CR before it included)
  size_t next;  // where the next line begins
};

// Splits at line feeds, and a final one opens no further line: "a\nb" gives {0,1,2} and {2,3,3},
// "a\n" just {0,1,2}. Each `next` lies past `at`, so the loop ends.
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    lines.push_back({at, end, nl == std::string_view::npos ? end : nl + 1});
    at = lines.back().next;
  }
  return lines;
}

// The text between `from` and `to` less the line end that closes it.
std::string SectionText(std::string_view text, size_t from, size_t to) {
  std::string_view s = text.substr(from, to - from);
  if (s.ends_with("\n")) s.remove_suffix(1);
  if (s.ends_with("\r")) s.remove_suffix(1);
  return std::string(s);
}

bool HoldsDirective(std::string_view text) {
  for (const Line& l : Lines(text)) {
    const std::string_view line = text.substr(l.begin, l.end - l.begin);
    if (WithoutLineEnd(line).starts_with(kPrefix) || LooksLikeDirective(line)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> EncodeSqlDocument(const Migration& m) {
  for (const UpDown* section : {&m.Up, &m.Down}) {
    // With Sql cleared from a copy, anything that still differs from an empty UpDown is a record
    // this form has no place for.
    UpDown records = *section;
    records.Sql.clear();
    if (!(records == UpDown{})) {
      return Status(ErrorKind::kFile,
                    "an SQL document holds SQL only, not operation records");
    }
    if (HoldsDirective(section->Sql)) {
      return Status(ErrorKind::kFile,
                    "the SQL of a section holds a line that reads as a "
                    "-- quillfen: directive");
    }
  }
  std::string out;
  if (m.Transaction == "false")
    out += std::string(kPrefix) + "transaction false\n";
  // What a reader would read otherwise: the rule ends at a blank, the line
  // at a line feed, and blanks at its end do not count.
  auto ends_blank = [](const std::string& t) {
    return !t.empty() &&
           (t.back() == ' ' || t.back() == '\t' || t.back() == '\r');
  };
  for (const LintIgnore& ignore : m.Lint.Ignore) {
    // The decoder splits the rule from the reason at the first space, so a rule "a b" would come
    // back as "a" with reason "b". The trailing test looks at whichever text ends the line: a lone
    // rule "a\t" would come back as "a".
    if (ignore.Rule.empty() ||
        ignore.Rule.find_first_of(" \n") != std::string::npos ||
        ignore.Reason.find('\n') != std::string::npos ||
        (ignore.Reason.empty() ? ends_blank(ignore.Rule)
                               : ends_blank(ignore.Reason))) {
      return Status(ErrorKind::kFile,
                    "a lint ignore of an SQL document is one line: a rule "
                    "without blanks and a reason without line breaks");
    }
    out += std::string(kPrefix) + "lint-ignore " + ignore.Rule;
    if (!ignore.Reason.empty()) out += " " + ignore.Reason;
    out += "\n";
  }
  // The line end after a section's text is taken off when it is read: a CR
  // of the text's own stays when a CR LF follows it.
  auto section = [](const std::string& sql) -> std::string {
    if (sql.empty()) return "";
    return sql + (sql.back() == '\r' ? "\r\n" : "\n");
  };
  // The line feed that `section` adds also puts the next directive at the start of a line, the one
  // place where it is recognised.
  out += std::string(kPrefix) + "up\n" + section(m.Up.Sql);
  out += std::string(kPrefix) + "down\n" + section(m.Down.Sql);
  return out;
}

// *out is reset first and filled as lines are read, so after a failure it may hold the header or
// up text read so far.
Status DecodeSqlDocument(std::string_view text, const std::string& version,
                         Migration* out) {
  *out = Migration{};
  out->ID = version;
  enum class Part { kHeader, kUp, kDown } part = Part::kHeader;
  size_t section_begin = 0;
  // Kept apart from out->Transaction because "true" leaves that field empty and a second line must
  // still be refused.
  bool transaction_set = false;
  const std::vector<Line> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const Line& l = lines[n];
    const std::string_view raw = text.substr(l.begin, l.end - l.begin);
    const std::string_view line = WithoutLineEnd(raw);
    const size_t number = n + 1;
    if (!line.starts_with(kPrefix)) {
      // Checked inside sections as well: a mistyped down line would otherwise become part of the
      // up text, along with the SQL after it.
      if (LooksLikeDirective(raw)) {
        return LineError(number, "\"" + std::string(line) +
                                     "\" is not written as a directive: "
                                     "write -- quillfen:WORD");
      }
      // IsBlank goes first because substr throws on npos, which the search returns for a line of
      // spaces and tabs.
      if (part == Part::kHeader && !IsBlank(raw) &&
          !raw.substr(raw.find_first_not_of(" \t")).starts_with("--")) {
        return LineError(number,
                         "SQL before -- quillfen:up belongs to no section");
      }
      // Section lines are not copied here; the whole span is taken once its end is known.
      continue;
    }
    const std::string_view directive = line.substr(kPrefix.size());
    const std::string_view word = directive.substr(0, directive.find(' '));
    std::string_view rest = word.size() < directive.size()
                                ? directive.substr(word.size() + 1)
                                : std::string_view();
    if (word == "up" && rest.empty()) {
      if (part != Part::kHeader)
        return LineError(number, "a second up section");
      part = Part::kUp;
      section_begin = l.next;
    } else if (word == "down" && rest.empty()) {
      if (part == Part::kHeader) {
        return LineError(number,
                         "the down section comes before the up section");
      }
      if (part == Part::kDown)
        return LineError(number, "a second down section");
      // Ends where the down line begins: in "-- quillfen:up\nSELECT 1;\n-- quillfen:down\n" the
      // span runs from byte 15 up to 25, and SectionText drops the line feed at 24.
      out->Up.Sql = SectionText(text, section_begin, l.begin);
      part = Part::kDown;
      section_begin = l.next;
    } else if (word == "transaction" || word == "lint-ignore") {
      if (part != Part::kHeader) {
        return LineError(number, "-- quillfen:" + std::string(word) +
                                     " belongs before -- quillfen:up");
      }
      if (word == "transaction") {
        if (transaction_set || (rest != "false" && rest != "true")) {
          return LineError(number,
                           "-- quillfen:transaction takes false (or true), "
                           "once");
        }
        transaction_set = true;
        if (rest == "false") out->Transaction = "false";
        continue;
      }
      const std::string_view rule = rest.substr(0, rest.find(' '));
      // Also catches two spaces after the word, where `rest` starts with a space and the rule
      // comes out empty.
      if (rule.empty()) {
        return LineError(number,
                         "-- quillfen:lint-ignore needs a rule and a reason");
      }
      const std::string_view reason = rule.size() < rest.size()
                                          ? rest.substr(rule.size() + 1)
                                          : std::string_view();
      out->Lint.Ignore.push_back({std::string(rule), std::string(reason)});
    } else {
      return LineError(number, "unknown directive \"" + std::string(line) +
                                   "\" (up, down, transaction, lint-ignore)");
    }
  }
  if (part == Part::kHeader) {
    return Status(ErrorKind::kFile, "there is no -- quillfen:up line");
  }
  if (part == Part::kUp) {
    return Status(ErrorKind::kFile, "there is no -- quillfen:down line");
  }
  // When the down line is the last and has no line end, section_begin equals text.size(), which
  // substr accepts, giving an empty text.
  out->Down.Sql = SectionText(text, section_begin, text.size());
  return Status::Ok();
}

}  // namespace quillfen
