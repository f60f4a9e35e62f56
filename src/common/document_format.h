// The two file forms of migrations and of the configuration file.
#ifndef QUILLFEN_COMMON_DOCUMENT_FORMAT_H_
#define QUILLFEN_COMMON_DOCUMENT_FORMAT_H_

#include <optional>
#include <string_view>

namespace quillfen {

enum class DocumentFormat { kJson, kXml };

// "json" or "xml", exactly; nullopt for any other word.
constexpr std::optional<DocumentFormat> ParseDocumentFormat(
    std::string_view word) {
  if (word == "json") return DocumentFormat::kJson;
  if (word == "xml") return DocumentFormat::kXml;
  return std::nullopt;
}

// "json" or "xml", as file names spell it.
constexpr std::string_view FormatWord(DocumentFormat f) {
  return f == DocumentFormat::kJson ? "json" : "xml";
}

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_DOCUMENT_FORMAT_H_
