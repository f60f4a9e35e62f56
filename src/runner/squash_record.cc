/*
 * Writes and reads the record that a squash leaves, and uses it to let a baseline stand for the
 * original file it replaced. ReadSquashRecords walks the squash directories, parses each
 * squash.json and keeps a record only if the original it names is still there with the recorded
 * checksum. CountBaselinesAsReplaced then applies the kept records to a map of recorded checksums.
 * The path functions join plain strings, so each directory passed in must end in "/".
 */
#include "runner/squash_record.h"

#include <nlohmann/json.hpp>

#include "document/migration_file.h"
#include "platform/files.h"

namespace quillfen {

std::string SquashedDirectory(const std::string& directory) {
  return directory + "squashed/";
}

std::string SquashDirectory(const std::string& directory,
                            const std::string& version) {
  return SquashedDirectory(directory) + version + "/";
}

std::string SquashRecordPath(const std::string& squash_directory) {
  return squash_directory + "squash.json";
}

std::string SquashRecordJson(const SquashRecord& record) {
  // An ordered_json keeps the keys in the order given here, where a plain json object would sort
  // them.
  nlohmann::ordered_json doc = {
      {"baseline", record.baseline},
      {"baseline_sha256", record.baseline_sha256},
      {"replaces_sha256", record.replaces_sha256},
      {"versions", record.versions},
  };
  return doc.dump(2) + "\n";
}

Result<SquashRecord> ParseSquashRecord(const std::string& path,
                                       const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which the check below
  // turns into a Status.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  auto bad = [&path](const std::string& why) {
    return Status(ErrorKind::kFile,
                  "Invalid squash record " + path + ": " + why);
  };
  if (doc.is_discarded() || !doc.is_object()) return bad("not a JSON object");
  SquashRecord record;
  // The three text members share one check; the first that is absent or not a string ends the
  // parse and is named in the error.
  for (auto [key, field] :
       {std::pair{"baseline", &record.baseline},
        std::pair{"baseline_sha256", &record.baseline_sha256},
        std::pair{"replaces_sha256", &record.replaces_sha256}}) {
    auto member = doc.find(key);
    if (member == doc.end() || !member->is_string()) {
      return bad(std::string("\"") + key + "\" is not a text");
    }
    *field = member->get<std::string>();
  }
  auto versions = doc.find("versions");
  // An empty list is refused because ReadSquashRecords takes the last version as its key.
  if (versions == doc.end() || !versions->is_array() || versions->empty()) {
    return bad("\"versions\" is not a list of versions");
  }
  for (const auto& v : *versions) {
    if (!v.is_string()) return bad("\"versions\" is not a list of versions");
    record.versions.push_back(v.get<std::string>());
  }
  return record;
}

namespace {

// True when the original the record says the baseline replaced is in its
// squash directory, under the baseline's name, with the bytes it names: a
// record without it vouches for nothing.
bool KeepsItsOriginal(const std::string& squash_directory,
                      const SquashRecord& record) {
  // The name is joined to the squash directory below: an empty one would name the directory
  // itself, and one with a "/" could lead out of it.
  if (record.baseline.empty() ||
      record.baseline.find('/') != std::string::npos) {
    return false;
  }
  Result<std::string> bytes = ReadWholeFile(squash_directory + record.baseline);
  if (!bytes.ok()) return false;
  Result<std::string> checksum = MigrationFiles::Checksum(*bytes);
  return checksum.ok() && *checksum == record.replaces_sha256;
}

}  // namespace

Result<std::map<std::string, SquashRecord>> ReadSquashRecords(
    const std::string& directory) {
  std::map<std::string, SquashRecord> records;
  const std::string squashed = SquashedDirectory(directory);
  if (!PathExists(squashed)) return records;
  QF_ASSIGN_OR_RETURN(std::vector<DirEntry> entries, ListDirectory(squashed));
  for (const DirEntry& entry : entries) {
    const std::string path =
        SquashRecordPath(SquashDirectory(directory, entry.name));
    // Plain files and directories without a squash.json are passed over, but a squash.json that
    // cannot be read or parsed fails the whole call.
    if (!entry.is_directory || !PathExists(path)) continue;
    QF_ASSIGN_OR_RETURN(std::string text, ReadWholeFile(path));
    QF_ASSIGN_OR_RETURN(SquashRecord record, ParseSquashRecord(path, text));
    if (!KeepsItsOriginal(SquashDirectory(directory, entry.name), record)) {
      continue;
    }
    // The key is the last version in the record, not the directory's name. If two records end in
    // the same version, the one listed later replaces the earlier.
    records[record.versions.back()] = std::move(record);
  }
  return records;
}

void CountBaselinesAsReplaced(
    const std::map<std::string, SquashRecord>& records,
    std::map<std::string, std::string>& checksums) {
  for (const auto& [version, record] : records) {
    auto recorded = checksums.find(version);
    // Both version and checksum must match. A version recorded with some other checksum keeps it,
    // so the baseline does not pass for a file whose bytes differed from the original.
    if (recorded != checksums.end() &&
        recorded->second == record.replaces_sha256) {
      recorded->second = record.baseline_sha256;
    }
  }
}

}  // namespace quillfen
