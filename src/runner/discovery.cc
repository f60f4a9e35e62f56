/*
 * Turns the configured directory, prefix and suffix into sorted lists of migration paths. One
 * route lists the directory and filters its entries; the other builds a path from each given word
 * and checks that it exists. Both use the same suffix and the same exact comparisons, and neither
 * returns a partial list: the first error ends the call.
 */
#include "runner/discovery.h"

#include <algorithm>
#include <functional>

#include "platform/files.h"

namespace quillfen {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // No length check is needed: compare clamps the count to the length of s, so a string shorter
  // than the prefix compares unequal.
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string WithoutCommasAndBlanks(const std::string& word) {
  std::string out;
  for (char c : word) {
    if (c != ',' && c != ' ') out += c;
  }
  return out;
}

}  // namespace

std::string MigrationSuffix(const Config& config) {
  return "." + config.MigrationOutputFormat + "." +
         config.MigrationFileExtension;
}

Result<std::vector<std::string>> migrationFiles(const Config& config,
                                                const std::string& updown) {
  std::vector<std::string> paths;
  Result<std::vector<DirEntry>> entries =
      ListDirectory(config.MigrationDirectory);
  if (!entries.ok()) {
    // A directory that cannot be read must not pass for one without files.
    return Status::Runtime("Cannot read the migration directory: " +
                           entries.status().message());
  }
  const std::string suffix = MigrationSuffix(config);
  for (const DirEntry& e : *entries) {
    if (e.is_directory || !EndsWith(e.name, suffix) ||
        !StartsWith(e.name, config.MigrationFilePrefix)) {
      continue;
    }
    paths.push_back(config.MigrationDirectory + e.name);
  }
  // Any value other than "down" gives ascending order.
  if (updown == "down") {
    std::sort(paths.begin(), paths.end(), std::greater<>());
  } else {
    std::sort(paths.begin(), paths.end());
  }
  return paths;
}

Result<std::vector<std::string>> checkMigrationFilesExists(
    const Config& config, const std::vector<std::string>& verFiles) {
  const std::string suffix = MigrationSuffix(config);
  std::vector<std::string> orderVerFiles;
  for (const std::string& word : verFiles) {
    // Separators are dropped, not split on: "7," becomes "7", but "1,2" becomes the single name
    // "12".
    std::string name = WithoutCommasAndBlanks(word);
    if (!EndsWith(name, suffix)) name += suffix;
    if (!StartsWith(name, config.MigrationFilePrefix)) {
      name = config.MigrationFilePrefix + name;
    }
    std::string path = config.MigrationDirectory + name;
    if (!PathExists(path)) {
      return Status::Runtime("coudn't able to read file: " + path);
    }
    orderVerFiles.push_back(std::move(path));
  }
  // The result follows byte order, not the order of the words, so "3" then "1" yields the path of
  // 1 first.
  std::sort(orderVerFiles.begin(), orderVerFiles.end());
  return orderVerFiles;
}

}  // namespace quillfen
