#include "cli/config_file.h"

#include "document/codec.h"
#include "document/writer.h"
#include "platform/files.h"

namespace quillfen::cli {
namespace {

constexpr char kUnusable[] = "configuration file unusable: ";

Status LoadFrom(const std::string& path, bool json, Config* c) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text.ok()) {
    // The read error already names the operation and the file.
    return Status::Usage(std::string(kUnusable) + text.status().message(),
                         Report::kErrorLineStderr);
  }
  Status decoded = json ? DecodeJson(*text, c) : DecodeXml(*text, c);
  if (!decoded.ok()) {
    return Status::Usage(
        std::string(kUnusable) + path + ": " + decoded.message(),
        Report::kErrorLineStderr);
  }
  return Status::Ok();
}

}  // namespace

Status checkConfigFileExists(Config* c, std::string* currentConfFileFormat) {
  if (PathExists(std::string("./") + kJsonConfigFile)) {
    *currentConfFileFormat = "json";
    return LoadFrom(kJsonConfigFile, /*json=*/true, c);
  }
  if (PathExists(std::string("./") + kXmlConfigFile)) {
    *currentConfFileFormat = "xml";
    return LoadFrom(kXmlConfigFile, /*json=*/false, c);
  }
  return Status::Ok();
}

Status createConfigurationFile(const Config& config,
                               const std::string& currentConfFileFormat,
                               Console& console) {
  Config to_write = config;
  to_write.DbPassword.clear();
  QF_RETURN_IF_ERROR(writeToFile("quillfen.conf." + currentConfFileFormat,
                                 to_write, currentConfFileFormat));
  // This line has no closing reset.
  console.Print(FrameOpen(Label::kSuccess) + "Config file created / updated.");
  return Status::Ok();
}

}  // namespace quillfen::cli
