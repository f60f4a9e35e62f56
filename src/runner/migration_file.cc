/*
 * Turns one file into a migration that a run can use. LoadMigrationFile reads the text, decodes it
 * in the configured format and then checks the ID and the texts, stopping at the first failure;
 * each failure goes through Invalid, so it carries the path and one reason. CheckSectionToRun
 * wraps its own check the same way, once the direction is known.
 */
#include "runner/migration_file.h"

#include <algorithm>

#include "document/codec.h"
#include "document/migration_check.h"
#include "platform/files.h"

namespace quillfen {
namespace {

constexpr size_t kMaxVersionDigits = 15;

// The read error already names the path ("open <path>: <reason>", "read
// <path>: <reason>"); keep only the reason so the path is not said twice.
std::string ReadReason(const std::string& path, const std::string& message) {
  // For path "a", "open a: denied" becomes "denied"; a message with neither lead is returned
  // whole.
  for (const char* operation : {"open ", "read "}) {
    const std::string lead = operation + path + ": ";
    if (message.compare(0, lead.size(), lead) == 0) {
      return message.substr(lead.size());
    }
  }
  return message;
}

}  // namespace

Status Invalid(const std::string& path, const std::string& reason) {
  return Status::Runtime("Invalid migration file " + path + ": " + reason);
}

Status CheckSectionToRun(const std::string& path, const UpDown& section,
                         const std::string& updown) {
  Status s = CheckSingleOperation(section, updown);
  return s.ok() ? s : Invalid(path, s.message());
}

bool IsValidVersion(std::string_view id) {
  if (id.empty() || id.size() > kMaxVersionDigits) return false;
  if (!std::all_of(id.begin(), id.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Leading zeros pass, zeros alone do not: "007" is valid, "000" is refused.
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
  Status checked = CheckMigrationText(m);
  if (!checked.ok()) return Invalid(path, checked.message());
  return m;
}

}  // namespace quillfen
