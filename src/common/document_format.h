// The file forms of migrations (JSON, XML, SQL) and of the configuration
// file (JSON, XML).
#ifndef QUILLFEN_COMMON_DOCUMENT_FORMAT_H_
#define QUILLFEN_COMMON_DOCUMENT_FORMAT_H_

#include <optional>
#include <string_view>

namespace quillfen {

// kSql, plain SQL in sections, is for migrations only.
enum class DocumentFormat { kJson, kXml, kSql };

// "json", "xml" or "sql", exactly; nullopt for any other word.
constexpr std::optional<DocumentFormat> ParseDocumentFormat(
    std::string_view word) {
  if (word == "json") return DocumentFormat::kJson;
  if (word == "xml") return DocumentFormat::kXml;
  if (word == "sql") return DocumentFormat::kSql;
  return std::nullopt;
}

// "json", "xml" or "sql", as file names spell it.
constexpr std::string_view FormatWord(DocumentFormat f) {
  switch (f) {
    case DocumentFormat::kJson:
      return "json";
    case DocumentFormat::kXml:
      return "xml";
    case DocumentFormat::kSql:
      break;
  }
  return "sql";
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_DOCUMENT_FORMAT_H_
