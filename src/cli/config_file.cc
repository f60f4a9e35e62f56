/*
 * Reads the configuration file into a Config and writes one from the options in force.
 * checkConfigFileExists picks the file by name, reports its format and leaves reading and decoding
 * to LoadFrom. createConfigurationFile is handed a format, so passing on the one reported rewrites
 * the file that was found.
 */
#include "cli/config_file.h"

#include "document/codec.h"
#include "document/writer.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace quillfen::cli {
namespace {

constexpr char kUnusable[] = "configuration file unusable: ";

// A failed read and a failed decode both come back as kConfigFile behind the same prefix, so
// callers need not tell them apart.
Status LoadFrom(const std::string& path, DocumentFormat format, Config* c) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text.ok()) {
    // The read error already names the operation and the file.
    return text.status().WithPrefix(kUnusable).WithKind(ErrorKind::kConfigFile);
  }
  // The text may hold DbPassword.
  const WipedAtScopeEnd wiped(*text);
  Status decoded = format == DocumentFormat::kJson ? DecodeJson(*text, c)
                                                   : DecodeXml(*text, c);
  if (!decoded.ok()) {
    // The decoders get only the text, so the path is added here.
    return decoded.WithPrefix(std::string(kUnusable) + path + ": ")
        .WithKind(ErrorKind::kConfigFile);
  }
  return Status::Ok();
}

}  // namespace

Status checkConfigFileExists(Config* c, DocumentFormat* currentConfFileFormat) {
  // The format is set before loading, so it changes even when LoadFrom then fails.
  if (PathExists(std::string("./") + kJsonConfigFile)) {
    *currentConfFileFormat = DocumentFormat::kJson;
    return LoadFrom(kJsonConfigFile, DocumentFormat::kJson, c);
  }
  if (PathExists(std::string("./") + kXmlConfigFile)) {
    *currentConfFileFormat = DocumentFormat::kXml;
    return LoadFrom(kXmlConfigFile, DocumentFormat::kXml, c);
  }
  return Status::Ok();
}

Status createConfigurationFile(const RunOptions& options,
                               DocumentFormat currentConfFileFormat,
                               Console& console) {
  // The changes below are made on a copy; the caller's options keep their password and port.
  Config to_write = options.config;
  to_write.DbPassword.clear();
  // A later run connects to the port written, where it would otherwise
  // take this database's own.
  to_write.DbPort = PortToKeep(options);
  // A failed write returns here, before the success line.
  QF_RETURN_IF_ERROR(writeToFile(currentConfFileFormat == DocumentFormat::kJson
                                     ? kJsonConfigFile
                                     : kXmlConfigFile,
                                 to_write, currentConfFileFormat));
  console.PrintStatusUnclosed(Label::kSuccess,
                              "Config file created / updated.");
  return Status::Ok();
}

}  // namespace quillfen::cli
