/*
 * Checks run as at most two walks over the same fields. A quick visitor answers only whether some
 * text fails, and just on failure does a second visitor repeat the walk, carrying its position so
 * that it can name the member. Both put each text to one shared rule, so the second walk finds
 * what the first one saw. The check of a section for a single operation is separate: it counts
 * records first and gathers their names only when the count exceeds one.
 */
#include "document/migration_check.h"

#include <string>
#include <vector>

#include "document/fields.h"

namespace quillfen {
namespace {

// The column members that are set by holding "true".
bool IsConstraintKey(std::string_view key) {
  return key == "notNull" || key == "unique" || key == "primaryKey" ||
         key == "identity";
}

// What is wrong with one text, the one rule both walks below apply.
enum class Problem { kNone, kNulByte, kIndexType, kConstraint, kAction };

// The rule goes by key alone, whatever record the text belongs to. The NUL test comes first, so a
// value that reaches the later problems, whose messages quote it, holds no NUL.
Problem ProblemOf(std::string_view key, const std::string& value) {
  if (value.find('\0') != std::string::npos) return Problem::kNulByte;
  if (key == "indexType" && !IsIndexType(value)) return Problem::kIndexType;
  // Empty stands for a constraint left out. The comparison is exact, so "false" and "TRUE" both
  // fail.
  if (IsConstraintKey(key) && !value.empty() && value != "true") {
    return Problem::kConstraint;
  }
  if ((key == "onDelete" || key == "onUpdate") && !IsReferentialAction(value)) {
    return Problem::kAction;
  }
  return Problem::kNone;
}

// Where a text sits in the migration, spelt out only for a message, so the
// walk over a valid document builds no text.
struct Path {
  // Parents are held by pointer and keys as views, so each outer Path must stay alive while an
  // inner one is in use.
  const Path* parent = nullptr;  // null for the document
  std::string_view key;
  std::size_t index = 0;
  bool entry = false;  // an entry of the parent list

  // Builds the text from the document inwards. For up.addIndex[0].indexType the calls return "",
  // "up", "up.addIndex", "up.addIndex[0]" and then the whole; the empty text of the document is
  // why "up" gets no leading dot.
  std::string Text() const {
    if (parent == nullptr) return std::string(key);
    std::string above = parent->Text();
    if (entry) return above + "[" + std::to_string(index) + "]";
    return above.empty() ? std::string(key) : above + "." + std::string(key);
  }
};

// Walks every text of a record.
class TextChecker {
 public:
  explicit TextChecker(const Path& path) : path_(path) {}
  const Status& status() const { return status_; }

  void Text(std::string_view key, const std::string& value) {
    // The first failure is kept. The walk still visits the remaining fields, but they change
    // nothing.
    if (!status_.ok()) return;
    const std::string member = "member \"";
    switch (ProblemOf(key, value)) {
      case Problem::kNone:
        return;
      case Problem::kNulByte:
        status_ = Status(ErrorKind::kFile,
                         member + Member(key) + "\" holds a NUL byte");
        return;
      case Problem::kIndexType:
        status_ = Status(ErrorKind::kFile,
                         member + Member(key) +
                             "\" is not one word of ASCII letters: \"" + value +
                             "\"");
        return;
      case Problem::kConstraint:
        status_ =
            Status(ErrorKind::kFile, member + Member(key) +
                                         "\" must be \"true\" or left out: \"" +
                                         value + "\"");
        return;
      case Problem::kAction:
        status_ = Status(ErrorKind::kFile,
                         member + Member(key) +
                             "\" must be cascade, restrict, setnull or "
                             "noaction: \"" +
                             value + "\"");
        return;
    }
  }
  template <typename R>
  void Record(std::string_view key, const R& record) {
    // The temporary Path lives until the end of this full expression, which spans the whole nested
    // walk that refers to it.
    Descend(Path{&path_, key}, record);
  }
  template <typename E>
  void List(std::string_view key, const std::vector<E>& entries) {
    // A named local, because the Path of each entry points to it. Entries carry an index and an
    // empty key.
    const Path list{&path_, key};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Descend(Path{&list, {}, i, true}, entries[i]);
    }
  }

 private:
  std::string Member(std::string_view key) const {
    return Path{&path_, key}.Text();
  }
  template <typename R>
  void Descend(const Path& path, const R& record) {
    if (!status_.ok()) return;
    TextChecker inner(path);
    fields::VisitFields(record, inner);
    // The guard above lets this run only while the status is ok, so a nested success cannot wipe
    // out an earlier failure.
    status_ = inner.status();
  }

  const Path& path_;
  Status status_;
};

// Whether any text fails, without a path or a message: the walk every
// valid file takes, kept cheap; TextChecker then finds what failed.
class QuickTextCheck {
 public:
  bool failed() const { return failed_; }

  void Text(std::string_view key, const std::string& value) {
    // Only ever set, never cleared, so a later valid text cannot hide an earlier failure.
    if (ProblemOf(key, value) != Problem::kNone) failed_ = true;
  }
  template <typename R>
  void Record(std::string_view, const R& record) {
    // The same visitor goes down into nested records, so one flag serves all levels; TextChecker
    // needs a new visitor per level for its path.
    fields::VisitFields(record, *this);
  }
  template <typename E>
  void List(std::string_view, const std::vector<E>& entries) {
    for (const E& e : entries) fields::VisitFields(e, *this);
  }

 private:
  bool failed_ = false;
};

}  // namespace

bool IsReferentialAction(std::string_view word) {
  return word.empty() || word == "cascade" || word == "restrict" ||
         word == "setnull" || word == "noaction";
}

bool IsIndexType(std::string_view type) {
  for (char c : type) {
    // Plain ranges keep the test independent of the locale. Digits, blanks and underscores fail;
    // the empty text passes because the loop does not run.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

Status CheckMigrationText(const Migration& m) {
  QuickTextCheck quick;
  fields::VisitFields(m, quick);
  if (!quick.failed()) return Status::Ok();
  // With no parent and an empty key this gives the empty text from which member paths start.
  const Path document;
  TextChecker checker(document);
  fields::VisitFields(m, checker);
  return checker.status();
}

Status CheckSingleOperation(const UpDown& section, std::string_view name) {
  // Counted first: every section that runs is checked, and almost every
  // one holds a single record.
  std::size_t count = section.AddIndex.size() + section.CreateTable.size() +
                      section.DropIndex.size() + section.DropTable.size() +
                      section.RenameTable.size() + section.AddCheck.size() +
                      section.AddForeignKey.size() +
                      section.ChangeColumn.size() + section.DropCheck.size() +
                      section.DropForeignKey.size() +
                      section.RenameColumn.size();
  // Adds 0 or 1 per record, not per column: a record with three columns counts once.
  for (const AddColumn& r : section.AddColumn) count += !r.Columns.empty();
  for (const DropColumn& r : section.DropColumn) count += !r.Columns.empty();
  if (count <= 1) return Status::Ok();
  // The views point to string literals, which outlive the list. Whatever is counted above must be
  // named here too, or the message would list fewer operations than were counted.
  std::vector<std::string_view> kinds;
  for (const AddColumn& r : section.AddColumn) {
    if (!r.Columns.empty()) kinds.push_back("AddColumn");
  }
  // Inserts the name once per record, so two index records read "AddIndex, AddIndex". The names
  // follow the order of these statements, not that of the file.
  kinds.insert(kinds.end(), section.AddIndex.size(), "AddIndex");
  kinds.insert(kinds.end(), section.CreateTable.size(), "CreateTable");
  for (const DropColumn& r : section.DropColumn) {
    if (!r.Columns.empty()) kinds.push_back("DropColumn");
  }
  kinds.insert(kinds.end(), section.DropIndex.size(), "DropIndex");
  kinds.insert(kinds.end(), section.DropTable.size(), "DropTable");
  kinds.insert(kinds.end(), section.RenameTable.size(), "RenameTable");
  kinds.insert(kinds.end(), section.AddCheck.size(), "AddCheck");
  kinds.insert(kinds.end(), section.AddForeignKey.size(), "AddForeignKey");
  kinds.insert(kinds.end(), section.ChangeColumn.size(), "ChangeColumn");
  kinds.insert(kinds.end(), section.DropCheck.size(), "DropCheck");
  kinds.insert(kinds.end(), section.DropForeignKey.size(), "DropForeignKey");
  kinds.insert(kinds.end(), section.RenameColumn.size(), "RenameColumn");
  std::string names;
  for (std::string_view k : kinds) {
    if (!names.empty()) names += ", ";
    names += k;
  }
  const std::string which =
      name.empty() ? "the section" : "the " + std::string(name) + " section";
  return Status(ErrorKind::kFile,
                which + " holds more than one schema operation (" + names +
                    "); a section may hold only one");
}

}  // namespace quillfen
