/*
 * Translates between versions, typed words and paths, and turns the bytes of a file into a checked
 * migration. Loading is reading followed by decoding; decoding takes the checksum, picks the
 * decoder by the configured format, then checks the id, the id against the name, and the texts.
 * Failures on the way are wrapped once with the path. Decoding does not count schema operations:
 * that check is a separate call made for the section about to run. The object holds only its
 * naming settings and format, which its methods leave unchanged.
 */
#include "document/migration_file.h"

#include <algorithm>
#include <functional>

#include "document/codec.h"
#include "document/migration_check.h"
#include "document/sql_document.h"
#include "document/version.h"
#include "document/writer.h"
#include "platform/checksum.h"
#include "platform/files.h"

namespace quillfen {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The length is compared first because the subtraction is unsigned: for a shorter `s` it would
  // wrap, and compare would throw on a position past the end.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // compare clamps the length to that of `s`, so a shorter `s` is simply unequal.
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string WithoutCommasAndBlanks(const std::string& word) {
  std::string out;
  for (char c : word) {
    // Removed wherever they stand, not just at the ends: "1,2" becomes "12". Other white space,
    // such as a tab, stays.
    if (c != ',' && c != ' ') out += c;
  }
  return out;
}

}  // namespace

Status InvalidMigrationFile(const std::string& path, const Status& why) {
  // Builds a new status from the bare reason instead of prefixing `why`, whose own context may
  // already name the path.
  return Status(ErrorKind::kFile, std::string(why.reason()))
      .WithPrefix("Invalid migration file " + path + ": ");
}

Status CheckSectionToRun(const std::string& path, const UpDown& section,
                         Direction direction) {
  Status s = CheckSingleOperation(section, DirectionWord(direction));
  return s.ok() ? s : InvalidMigrationFile(path, s);
}

MigrationFiles::MigrationFiles(const Config& config, DocumentFormat format)
    : directory_(config.MigrationDirectory),
      prefix_(config.MigrationFilePrefix),
      extension_(config.MigrationFileExtension),
      format_(format) {}

std::string MigrationFiles::Suffix() const {
  return "." + std::string(FormatWord(format_)) + "." + extension_;
}

std::string MigrationFiles::PathOf(const std::string& version) const {
  // Nothing is put between the parts: "m/", "app_", "7" and ".json.qlfen" give
  // "m/app_7.json.qlfen".
  return directory_ + prefix_ + version + Suffix();
}

Result<std::vector<std::string>> MigrationFiles::migrationFiles(
    Direction direction) const {
  Result<std::vector<DirEntry>> entries = ListDirectory(directory_);
  if (!entries.ok()) {
    // A directory that cannot be read must not pass for one without files.
    return entries.status().WithPrefix("Cannot read the migration directory: ");
  }
  const std::string suffix = Suffix();
  std::vector<std::string> paths;
  for (const DirEntry& e : *entries) {
    if (e.is_directory || !EndsWith(e.name, suffix) ||
        !StartsWith(e.name, prefix_)) {
      continue;
    }
    paths.push_back(directory_ + e.name);
  }
  if (direction == Direction::kDown) {
    // The order is that of bytes, not numbers: "10" sorts before "9". It matches the order of
    // versions only where these have equal length.
    std::sort(paths.begin(), paths.end(), std::greater<>());
  } else {
    std::sort(paths.begin(), paths.end());
  }
  return paths;
}

Result<std::vector<std::string>> MigrationFiles::checkMigrationFilesExists(
    const std::vector<std::string>& verFiles) const {
  const std::string suffix = Suffix();
  std::vector<std::string> orderVerFiles;
  for (const std::string& word : verFiles) {
    std::string name = WithoutCommasAndBlanks(word);
    // With the prefix "app_", the word "1," becomes "1", then "1.json.qlfen", then
    // "app_1.json.qlfen".
    if (!EndsWith(name, suffix)) name += suffix;
    if (!StartsWith(name, prefix_)) name = prefix_ + name;
    std::string path = directory_ + name;
    if (!PathExists(path)) {
      // Returning here drops the paths already resolved, so a caller gets all of its words or
      // none.
      return Status(ErrorKind::kFile, "coudn't able to read file: " + path);
    }
    orderVerFiles.push_back(std::move(path));
  }
  // The order typed does not matter, and no direction is taken: the result is ascending even for a
  // run downwards.
  std::sort(orderVerFiles.begin(), orderVerFiles.end());
  return orderVerFiles;
}

Result<Migration> MigrationFiles::Load(const std::string& path,
                                       std::string* checksum) const {
  // Read has already wrapped its failure with the path, so it is passed on as it is.
  QF_ASSIGN_OR_RETURN(std::string text, Read(path));
  return Decode(path, text, checksum);
}

Result<Migration> MigrationFiles::Decode(const std::string& path,
                                         const std::string& bytes,
                                         std::string* checksum) const {
  // Taken from the bytes before they are decoded, so `*checksum` may be set even when the call
  // then fails.
  if (checksum != nullptr) {
    Result<std::string> hex = Checksum(bytes);
    if (!hex.ok()) return InvalidMigrationFile(path, hex.status());
    *checksum = std::move(hex).value();
  }
  Migration m;
  Status decoded;
  switch (format_) {
    case DocumentFormat::kJson:
      decoded = DecodeJson(bytes, &m);
      break;
    case DocumentFormat::kXml:
      decoded = DecodeXml(bytes, &m);
      break;
    case DocumentFormat::kSql:
      // This format gets its version from the path. A path that does not fit the naming gives ""
      // here.
      decoded = DecodeSqlDocument(bytes, VersionInPath(path), &m);
      break;
  }
  if (!decoded.ok()) return InvalidMigrationFile(path, decoded);
  // Tested ahead of the general check so that the message points to the file name, where this
  // format's version comes from, and not to an ID member.
  if (format_ == DocumentFormat::kSql && !IsValidVersion(m.ID)) {
    return InvalidMigrationFile(
        path, Status(ErrorKind::kFile,
                     "an SQL document takes its version from its name, and "
                     "\"" +
                         m.ID +
                         "\" is none (1 to 15 decimal digits, not all zeros)"));
  }
  if (!IsValidVersion(m.ID)) {
    return InvalidMigrationFile(
        path, Status(ErrorKind::kFile,
                     "ID \"" + m.ID +
                         "\" is not a valid version (1 to 15 decimal digits, "
                         "not all zeros)"));
  }
  // A copy of a migration file keeps its original's id: run under its own
  // name it would pass for that migration (or for a modified file of it).
  if (const std::string named = VersionInPath(path);
      IsStampedVersion(named) && named != m.ID) {
    // A file named 20150218103000 with the id 20150217103000 ends here. Names without a stamped
    // version, such as "first", may hold any valid id.
    return InvalidMigrationFile(
        path, Status(ErrorKind::kFile,
                     "its name gives the version " + named +
                         " but its id is \"" + m.ID +
                         "\" (a copied file keeps the id of the one it was "
                         "copied from; give it the id of its name)"));
  }
  Status checked = CheckMigrationText(m);
  if (!checked.ok()) return InvalidMigrationFile(path, checked);
  return m;
}

Result<std::string> MigrationFiles::Checksum(std::string_view bytes) {
  return TextSha256Hex(bytes);
}

Result<std::string> MigrationFiles::Read(const std::string& path) const {
  Result<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return InvalidMigrationFile(path, text.status());
  return text;
}

std::string MigrationFiles::VersionOfWord(const std::string& word) const {
  std::string name = WithoutCommasAndBlanks(word);
  const std::string suffix = Suffix();
  // Undoes the steps of checkMigrationFilesExists, and like it leaves alone a suffix or prefix
  // that is not there.
  if (EndsWith(name, suffix)) name.resize(name.size() - suffix.size());
  if (!prefix_.empty() && StartsWith(name, prefix_)) {
    name.erase(0, prefix_.size());
  }
  return name;
}

std::string MigrationFiles::VersionInPath(const std::string& path) const {
  const std::string suffix = Suffix();
  if (!StartsWith(path, directory_) || !EndsWith(path, suffix)) return "";
  std::string name = path.substr(directory_.size());
  // Prefix and suffix can each match and still overlap: with the prefix "a.json.x" and the suffix
  // ".json.x", the name "a.json.x" passes both tests. Without the length test the unsigned
  // subtraction below would wrap.
  if (!StartsWith(name, prefix_) ||
      name.size() < prefix_.size() + suffix.size()) {
    return "";
  }
  // For "app_7.json.qlfen" this takes 16 - 4 - 11 = 1 character from position 4: "7".
  return name.substr(prefix_.size(),
                     name.size() - prefix_.size() - suffix.size());
}

Status MigrationFiles::Write(const std::string& path,
                             const Migration& m) const {
  return writeToFile(path, m, format_, Overwrite::kRefuse);
}

}  // namespace quillfen
