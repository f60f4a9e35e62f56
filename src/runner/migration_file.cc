#include "runner/migration_file.h"

#include <algorithm>

#include "document/codec.h"
#include "platform/files.h"

namespace quillfen {
namespace {

constexpr size_t kMaxVersionDigits = 15;

Status Invalid(const std::string& path, const std::string& reason) {
  return Status::Runtime("Invalid migration file " + path + ": " + reason);
}

// The read error already names the path ("read <path>: <reason>"); keep
// only the reason so the path is not said twice.
std::string ReadReason(const std::string& path, const std::string& message) {
  const std::string lead = "read " + path + ": ";
  if (message.compare(0, lead.size(), lead) == 0) {
    return message.substr(lead.size());
  }
  return message;
}

}  // namespace

bool IsValidVersion(std::string_view id) {
  if (id.empty() || id.size() > kMaxVersionDigits) return false;
  if (!std::all_of(id.begin(), id.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return id.find_first_not_of('0') != std::string_view::npos;
}

Result<Migration> LoadMigrationFile(const Config& config,
                                    const std::string& path) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text.ok()) {
    return Invalid(path, ReadReason(path, text.status().message()));
  }
  Migration m;
  Status decoded = config.MigrationOutputFormat == "json"
                       ? DecodeJson(*text, &m)
                       : DecodeXml(*text, &m);
  if (!decoded.ok()) return Invalid(path, decoded.message());
  if (!IsValidVersion(m.ID)) {
    return Invalid(path, "ID \"" + m.ID +
                             "\" is not a valid version (1 to 15 decimal "
                             "digits, not all zeros)");
  }
  return m;
}

}  // namespace quillfen
