/*
 * Builds the text of the named migrations by loading each file, checking and translating its up
 * and down sections, and collecting the lines in one list. Printing is the last step, so a failure
 * in any file returns before a line reaches the console. The same writer checks the names and
 * writes the statements.
 */
#include "runner/show.h"

namespace quillfen {
namespace {

// The statements of one section, each ended with ";".
Result<std::vector<std::string>> SectionText(const SqlWriter& writer,
                                             const UpDown& section,
                                             Direction direction) {
  QF_ASSIGN_OR_RETURN(std::vector<std::string> statements,
                      writer.Translate(section, DirectionWord(direction)));
  // Stored SQL follows the generated statements; an empty one is skipped, as it would otherwise
  // become a lone ";".
  if (!section.Sql.empty()) statements.push_back(section.Sql);
  for (std::string& statement : statements) {
    if (!statement.ends_with(";")) statement += ";";
  }
  return statements;
}

}  // namespace

Status ShowMigrations(const MigrationFiles& files, const SqlWriter& writer,
                      const std::vector<std::string>& words, Console& console) {
  if (words.empty()) {
    return Status::Usage(
        "show needs the versions of the migrations to show (as up takes "
        "them).");
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::string> paths,
                      files.checkMigrationFilesExists(words));
  // Everything is read and translated before anything is printed.
  std::vector<std::string> lines;
  for (const std::string& path : paths) {
    QF_ASSIGN_OR_RETURN(Migration m, files.Load(path));
    // The list is empty only before the first file, so the blank line falls between files and not
    // at the top.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back("-- " + path);
    for (Direction direction : {Direction::kUp, Direction::kDown}) {
      const UpDown& section = direction == Direction::kUp ? m.Up : m.Down;
      QF_RETURN_IF_ERROR(CheckSectionToRun(path, section, direction));
      // The writer is not given the path, so its error is wrapped here to name the file.
      if (Status names = writer.CheckNames(section, DirectionWord(direction));
          !names.ok()) {
        return InvalidMigrationFile(path, names);
      }
      QF_ASSIGN_OR_RETURN(std::vector<std::string> text,
                          SectionText(writer, section, direction));
      lines.push_back("-- " + std::string(DirectionWord(direction)));
      if (text.empty()) lines.emplace_back("-- (nothing)");
      lines.insert(lines.end(), text.begin(), text.end());
    }
  }
  for (const std::string& line : lines) console.Print(line);
  return Status::Ok();
}

}  // namespace quillfen
