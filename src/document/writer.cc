#include "document/writer.h"

#include "document/codec.h"
#include "platform/files.h"

namespace quillfen {
namespace {

template <typename R>
Status Write(const std::string& filename, const R& obj,
             const std::string& format, Overwrite overwrite) {
  std::string content;
  if (format == "json") {
    content = EncodeJson(obj);
  } else if (format == "xml") {
    content = EncodeXml(obj);
  } else {
    return Status::Runtime("cannot write " + filename + ": unknown format \"" +
                           format + "\" (use json or xml)");
  }
  return WriteFileAtomic(filename, content, overwrite == Overwrite::kReplace);
}

}  // namespace

Status writeToFile(const std::string& filename, const Migration& obj,
                   const std::string& format, Overwrite overwrite) {
  return Write(filename, obj, format, overwrite);
}

Status writeToFile(const std::string& filename, const Config& obj,
                   const std::string& format, Overwrite overwrite) {
  return Write(filename, obj, format, overwrite);
}

}  // namespace quillfen
