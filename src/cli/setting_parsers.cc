/*
 * Turns the text found for a setting into its typed value and stores it in the Resolution's
 * settings. The value's source steers the work: empty means the built-in default, kFile the
 * configuration file, and other names a flag, variable or URL, and some parsers treat these
 * differently. Order matters between settings, as ParseSslMode reads the database type that
 * ParseDbTypeWord stores. SecondsOf and OnOffOf only convert, and leave storing to their callers.
 */
#include "cli/setting_parsers.h"

#include <string>

#include "cli/setting_checks.h"

namespace quillfen::cli {
namespace {

// Compared with FoundValue::source, so it must equal the text SettingLayers::Lookup returns;
// otherwise a value from the file would be handled as a flag's.
constexpr char kFile[] = "the configuration file";

// A flag's error: the line, then the usage listing. Messages name the flag
// whatever source gave the value, as its variable is its stand-in.
Status FlagError(const SettingDef& def, const std::string& text,
                 std::string_view expected, const Resolution& r) {
  return Status(ErrorKind::kFlags, "invalid value \"" + text + "\" for -" +
                                       std::string(def.flag) + ": " +
                                       std::string(expected) + " expected\n" +
                                       UsageListing(r.argv0));
}

}  // namespace

Status ParseText(const SettingDef& def, const FoundValue& value,
                 Resolution& r) {
  // `def.field` is a pointer to a Config member, so a setting parsed this way must have one set in
  // its definition.
  r.settings.config.*def.field = value.text;
  return Status::Ok();
}

Status ParsePort(const SettingDef& def, const FoundValue& value,
                 Resolution& r) {
  // True for a port from the file or a URL too; only the default has no source.
  r.settings.port_given = !value.source.empty();
  return ParseText(def, value, r);
}

Status ParseDbTypeWord(const SettingDef&, const FoundValue& value,
                       Resolution& r) {
  QF_ASSIGN_OR_RETURN(DbType type, DbTypeSetting(value.text, value.source,
                                                 r.file_name, r.argv0));
  r.settings.db_type = type;
  // Stores the type's own name instead of the word typed, so aliases such as "pg" and "postgresql"
  // end up the same.
  r.settings.config.DbType = std::string(DbTypeName(type));
  return Status::Ok();
}

Status ParseMigrationFormat(const SettingDef& def, const FoundValue& value,
                            Resolution& r) {
  r.settings.migration_format = ParseDocumentFormat(value.text);
  return ParseText(def, value, r);
}

Status ParseSslMode(const SettingDef& def, const FoundValue& value,
                    Resolution& r) {
  QF_RETURN_IF_ERROR(ParseText(def, value, r));
  Status mode = CheckSslMode(value.text, r.settings.db_type);
  if (mode.ok()) return mode;
  // A URL's parameters stop only the actions that connect.
  if (!value.source.empty() && value.source == r.layers.url_source()) {
    // The problem is put aside and the refused mode cleared from the config, so parsing can go on.
    // The test for an empty source is needed because url_source() is also empty without a URL, and
    // a default would then pass for a URL's value.
    r.settings.url_problem = mode.WithPrefix(value.source + ": ");
    r.settings.config.SslMode.clear();
    return Status::Ok();
  }
  return mode;
}

Status ParseStoreDirectSql(const SettingDef& def, const FoundValue& value,
                           Resolution& r) {
  // The default and the file's text are stored unchecked, as they stand. A flag or variable must
  // be a valid on/off word and is stored as "true" or, for off, as the empty string.
  if (value.source.empty() || value.source == kFile) {
    return ParseText(def, value, r);
  }
  QF_ASSIGN_OR_RETURN(bool on, OnOffOf(value));
  r.settings.config.StoreDirectSQL = on ? "true" : "";
  return Status::Ok();
}

Status ParseAutoCreate(const SettingDef&, const FoundValue& value,
                       Resolution& r) {
  // Stays false for the default, which has no source. A bad word in the file is a kConfigFile
  // error naming the file, while one from a flag or variable gets OnOffOf's usage error.
  bool on = false;
  if (value.source == kFile) {
    if (!ParseOnOff(value.text, &on)) {
      return Status(ErrorKind::kConfigFile,
                    "configuration file unusable: " + std::string(r.file_name) +
                        ": AutoCreate is \"" + value.text +
                        "\": true or false expected");
    }
  } else if (!value.source.empty()) {
    QF_ASSIGN_OR_RETURN(bool given, OnOffOf(value));
    on = given;
    // What "create conf" keeps for later runs.
    r.settings.config.AutoCreate = on ? "true" : "false";
  }
  r.settings.auto_create = on;
  return Status::Ok();
}

Status ParseLockMode(const SettingDef& def, const FoundValue& value,
                     Resolution& r) {
  // Words match exactly and an empty text is refused, so the default has to arrive as one of the
  // three. The journal and lint modes below work the same way.
  if (value.text == "auto") {
    r.settings.lock_mode = LockMode::kAuto;
  } else if (value.text == "session") {
    r.settings.lock_mode = LockMode::kSession;
  } else if (value.text == "table") {
    r.settings.lock_mode = LockMode::kTable;
  } else {
    return FlagError(def, value.text, "auto, session or table", r);
  }
  return Status::Ok();
}

Status ParseSqliteJournal(const SettingDef& def, const FoundValue& value,
                          Resolution& r) {
  if (value.text == "auto") {
    r.settings.sqlite_journal = SqliteJournal::kAuto;
  } else if (value.text == "wal") {
    r.settings.sqlite_journal = SqliteJournal::kWal;
  } else {
    return FlagError(def, value.text, "auto or wal", r);
  }
  return Status::Ok();
}

Status ParseLockLease(const SettingDef& def, const FoundValue& value,
                      Resolution& r) {
  QF_ASSIGN_OR_RETURN(std::chrono::seconds lease, SecondsOf(def, value, r));
  // Tests the number, not the text, so "000" is refused as well.
  if (lease.count() == 0) {
    return FlagError(def, "0", "a lease of at least one second", r);
  }
  r.settings.lock_lease = lease;
  return Status::Ok();
}

Status ParseLintMode(const SettingDef& def, const FoundValue& value,
                     Resolution& r) {
  if (value.text == "off") {
    r.settings.lint_mode = LintMode::kOff;
  } else if (value.text == "warn") {
    r.settings.lint_mode = LintMode::kWarn;
  } else if (value.text == "error") {
    r.settings.lint_mode = LintMode::kError;
  } else {
    return FlagError(def, value.text, "off, warn or error", r);
  }
  return Status::Ok();
}

Status ParseLintRows(const SettingDef& def, const FoundValue& value,
                     Resolution& r) {
  const std::string& rows = value.text;
  // Up to 18 digits: a count of rows that fits the type.
  if (rows.empty() || rows.size() > 18 ||
      rows.find_first_not_of("0123456789") != std::string::npos) {
    return FlagError(def, rows, "a whole number of rows", r);
  }
  // Cannot throw: the text is digits only, and 18 nines are below the limit of long long, about
  // 9.2 * 10^18. The digit test also refuses "-5" and " 5", which stoll would take.
  r.settings.lint_rows = std::stoll(rows);
  return Status::Ok();
}

Status ParseLockRetries(const SettingDef& def, const FoundValue& value,
                        Resolution& r) {
  const std::string& text = value.text;
  // The order protects stoi, which throws on empty or non-numeric text: it runs only once length
  // and digits have passed. "100" is accepted, "101" is too large and "0100" too long.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 100) {
    return FlagError(def, text, "a whole number of retries from 0 to 100", r);
  }
  r.settings.db_lock_retries = std::stoi(text);
  return Status::Ok();
}

Result<std::chrono::seconds> SecondsOf(const SettingDef& def,
                                       const FoundValue& value,
                                       const Resolution& r) {
  const std::string& text = value.text;
  long long seconds = 0;
  // Nine digits at most keep the sum far from overflow.
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) {
    // Once false it stays false: "120" builds 1, 12, 120, while "12a4" stops adding at the "a" and
    // is refused. A sign fails at the first character.
    digits = digits && c >= '0' && c <= '9';
    if (digits) seconds = seconds * 10 + (c - '0');
  }
  if (!digits) return FlagError(def, text, "a whole number of seconds", r);
  return std::chrono::seconds(seconds);
}

Result<bool> OnOffOf(const FoundValue& value) {
  bool on = false;
  if (ParseOnOff(value.text, &on)) return on;
  // Names the source, so callers first rule out the default, whose source is empty, and the file.
  return Status::Usage("invalid value \"" + value.text + "\" for " +
                       value.source + ": true or false expected");
}

}  // namespace quillfen::cli
