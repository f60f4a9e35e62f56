// The configuration file in the working directory: "quillfen.conf.json" or,
// when that is absent, "quillfen.conf.xml", holding one Config record.
#ifndef QUILLFEN_CLI_CONFIG_FILE_H_
#define QUILLFEN_CLI_CONFIG_FILE_H_

#include <string>

#include "common/config.h"
#include "common/console.h"
#include "common/document_format.h"
#include "common/run_options.h"
#include "common/status.h"

namespace quillfen::cli {

inline constexpr char kJsonConfigFile[] = "quillfen.conf.json";
inline constexpr char kXmlConfigFile[] = "quillfen.conf.xml";

// Fills `*c` from the JSON file when any entry of that name exists (the XML
// file is then never looked at), else from the XML file when it exists, and
// sets `*currentConfFileFormat` to JSON or XML accordingly; with no file
// both are left untouched. Fails (kUsage, [ERROR] line on standard error
// naming the file and the problem) when the file exists but cannot be read
// or decoded, or holds a member whose value is not text.
Status checkConfigFileExists(Config* c, DocumentFormat* currentConfFileFormat);

// Writes "quillfen.conf.json" or "quillfen.conf.xml", in
// `currentConfFileFormat`, from the options' settings, the password left
// out and the port as PortToKeep has it, then prints the [SUCCESS] line
// "Config file created / updated." (without the closing reset). Fails
// (kFile) when the file cannot be written; nothing is printed then.
Status createConfigurationFile(const RunOptions& options,
                               DocumentFormat currentConfFileFormat,
                               Console& console);

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_CONFIG_FILE_H_
