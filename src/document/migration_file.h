// Migration files: the one place that knows how they are named, finds them
// in the migration directory, resolves versions typed on the command line
// to them, reads them for a run and writes a new one. Nothing here prints.
//
// A migration file's name is MigrationFilePrefix, the version and the
// suffix "." format "." MigrationFileExtension; its path is
// MigrationDirectory followed directly by the name (the directory setting
// ends with "/"). Names are compared exactly; lists are sorted by bytes.
#ifndef QUILLFEN_DOCUMENT_MIGRATION_FILE_H_
#define QUILLFEN_DOCUMENT_MIGRATION_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/direction.h"
#include "common/document_format.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// kFile: "Invalid migration file <path>: " and the reason of `why` (the
// failing operation's own words, without the context added to them).
Status InvalidMigrationFile(const std::string& path, const Status& why);

// The section of `path` about to run in `direction`: fails as
// InvalidMigrationFile when it holds more than one schema operation
// (CheckSingleOperation).
Status CheckSectionToRun(const std::string& path, const UpDown& section,
                         Direction direction);

class MigrationFiles {
 public:
  // The naming settings of `config` (directory, prefix, extension) with
  // files in `format`.
  MigrationFiles(const Config& config, DocumentFormat format);

  DocumentFormat format() const { return format_; }
  // "." format "." MigrationFileExtension.
  std::string Suffix() const;
  // The path of the file of migration `version`.
  std::string PathOf(const std::string& version) const;

  // Paths of the directory's migration files: entries that are not
  // directories, end with the suffix and begin with the prefix (an empty
  // prefix matches all). Descending byte order for Direction::kDown,
  // ascending otherwise. Fails (kFile: "Cannot read the
  // migration directory: list <dir>: <reason>") when the directory cannot
  // be listed.
  Result<std::vector<std::string>> migrationFiles(Direction direction) const;

  // Resolves each word to a path: commas and blanks removed, the suffix
  // added unless present, the prefix added unless present, the directory
  // put in front. Returns the paths in ascending byte order (duplicates
  // kept). Fails at the first path that does not exist (kFile:
  // "coudn't able to read file: <path>").
  Result<std::vector<std::string>> checkMigrationFilesExists(
      const std::vector<std::string>& verFiles) const;

  // Reads and decodes the file at `path` in the format. With `checksum`,
  // also sets it to Checksum of the bytes read. Fails as
  // InvalidMigrationFile when the file cannot be read (or is no regular
  // file), does not decode (a key the document does not define included),
  // its ID is not a valid version, its name's version (VersionInPath) is
  // IsStampedVersion but not its ID ("its name gives the version V but its
  // id is \"W\" ..."), or a text of it fails CheckMigrationText.
  Result<Migration> Load(const std::string& path,
                         std::string* checksum = nullptr) const;

  // The checksum recorded for a migration file holding `bytes`: the
  // SHA-256 of its text with line ends neutral (TextSha256Hex), so that a
  // CRLF checkout or an editor's final newline leaves it as it was. Files
  // quillfen writes hold no CR and end without a line feed: theirs is the
  // SHA-256 of their bytes.
  static Result<std::string> Checksum(std::string_view bytes);

  // Decodes `bytes`, the content of the file at `path`, as Load does
  // (checksum included), without reading the file.
  Result<Migration> Decode(const std::string& path, const std::string& bytes,
                           std::string* checksum = nullptr) const;

  // The bytes of the file at `path`, as they are. Fails as
  // InvalidMigrationFile when it cannot be read.
  Result<std::string> Read(const std::string& path) const;

  // The version a word typed on the command line names, resolved as
  // checkMigrationFilesExists resolves it but without the file: commas and
  // blanks removed, then the suffix and the prefix when present.
  std::string VersionOfWord(const std::string& word) const;

  // The version a path of migrationFiles names: its file name without the
  // prefix and the suffix ("" for a path that is no such name). The
  // generator names each file after the document's version.
  std::string VersionInPath(const std::string& path) const;

  // Writes `m` to `path` in the format; an existing file is never replaced
  // (writeToFile with Overwrite::kRefuse).
  Status Write(const std::string& path, const Migration& m) const;

 private:
  std::string directory_;
  std::string prefix_;
  std::string extension_;
  DocumentFormat format_;
};

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_MIGRATION_FILE_H_
