/*
 * Picks the encoder by format and passes the finished text to WriteFileAtomic. The SQL encoder can
 * refuse a migration, so it is handled apart and its failure returns before the file is touched.
 */
#include "document/writer.h"

#include "document/codec.h"
#include "document/sql_document.h"
#include "platform/files.h"

namespace quillfen {
namespace {

template <typename R>
Status Write(const std::string& filename, const R& obj, DocumentFormat format,
             Overwrite overwrite) {
  const std::string content =
      format == DocumentFormat::kJson ? EncodeJson(obj) : EncodeXml(obj);
  return WriteFileAtomic(filename, content, overwrite == Overwrite::kReplace);
}

}  // namespace

Status writeToFile(const std::string& filename, const Migration& obj,
                   DocumentFormat format, Overwrite overwrite) {
  if (format == DocumentFormat::kSql) {
    Result<std::string> content = EncodeSqlDocument(obj);
    if (!content.ok()) {
      return content.status().WithPrefix("write " + filename + ": ");
    }
    return WriteFileAtomic(filename, *content,
                           overwrite == Overwrite::kReplace);
  }
  // kSql has returned by now, so Write cannot turn a Migration meant as SQL into XML.
  return Write(filename, obj, format, overwrite);
}

Status writeToFile(const std::string& filename, const Config& obj,
                   DocumentFormat format, Overwrite overwrite) {
  return Write(filename, obj, format, overwrite);
}

}  // namespace quillfen
