// The parsers of the setting table's rows (setting_table.cc): each puts one
// setting's value into the Settings, or fails with that setting's error.
#ifndef QUILLFEN_CLI_SETTING_PARSERS_H_
#define QUILLFEN_CLI_SETTING_PARSERS_H_

#include <chrono>

#include "cli/setting_table.h"
#include "cli/settings.h"
#include "common/run_options.h"

namespace quillfen::cli {

// Into the row's Config field, as found.
Status ParseText(const SettingDef& def, const FoundValue& value, Resolution& r);
// DbPort, and whether a source gave it (RunOptions::port_given).
Status ParsePort(const SettingDef& def, const FoundValue& value, Resolution& r);
// DbType: one of the words of kDatabases, in any case (DbTypeSetting).
Status ParseDbTypeWord(const SettingDef& def, const FoundValue& value,
                       Resolution& r);
// MigrationOutputFormat, and the format it names.
Status ParseMigrationFormat(const SettingDef& def, const FoundValue& value,
                            Resolution& r);
// SslMode (CheckSslMode); a URL's mode that is none fails only the actions
// that connect (Settings::url_problem).
Status ParseSslMode(const SettingDef& def, const FoundValue& value,
                    Resolution& r);
// StoreDirectSQL: an on/off flag or variable gives "true" or ""; the
// file's value stands as it is.
Status ParseStoreDirectSql(const SettingDef& def, const FoundValue& value,
                           Resolution& r);
// -autoCreate: the flag or the variable also set AutoCreate ("true" or
// "false", for "create conf" to keep); the file's must be on or off.
Status ParseAutoCreate(const SettingDef& def, const FoundValue& value,
                       Resolution& r);
Status ParseLockMode(const SettingDef& def, const FoundValue& value,
                     Resolution& r);
Status ParseSqliteJournal(const SettingDef& def, const FoundValue& value,
                          Resolution& r);
// A whole number of seconds, at least one.
Status ParseLockLease(const SettingDef& def, const FoundValue& value,
                      Resolution& r);
Status ParseLintMode(const SettingDef& def, const FoundValue& value,
                     Resolution& r);
Status ParseLintRows(const SettingDef& def, const FoundValue& value,
                     Resolution& r);
// -dbLockRetries: a whole number from 0 to 100 (the waits double).
Status ParseLockRetries(const SettingDef& def, const FoundValue& value,
                        Resolution& r);

// A whole number of seconds (1 to 9 digits); fails with the flag's usage
// error wherever the value came from.
Result<std::chrono::seconds> SecondsOf(const SettingDef& def,
                                       const FoundValue& value,
                                       const Resolution& r);
// An on/off value; a variable's that is neither fails (kUsage) naming it.
Result<bool> OnOffOf(const FoundValue& value);

template <std::chrono::seconds RunOptions::*Field>
Status ParseSeconds(const SettingDef& def, const FoundValue& value,
                    Resolution& r) {
  QF_ASSIGN_OR_RETURN(r.settings.*Field, SecondsOf(def, value, r));
  return Status::Ok();
}

// Into a text of the options, as found.
template <std::string RunOptions::*Field>
Status ParseText(const SettingDef&, const FoundValue& value, Resolution& r) {
  r.settings.*Field = value.text;
  return Status::Ok();
}

template <bool RunOptions::*Field>
Status ParseOnOff(const SettingDef&, const FoundValue& value, Resolution& r) {
  QF_ASSIGN_OR_RETURN(r.settings.*Field, OnOffOf(value));
  return Status::Ok();
}

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_SETTING_PARSERS_H_
