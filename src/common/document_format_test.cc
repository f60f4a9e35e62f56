#include "common/document_format.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Only the two words, exactly: settings and configuration files are never
// read as a third format.
TEST(DocumentFormatTest, ParsesExactlyJsonAndXml) {
  EXPECT_EQ(ParseDocumentFormat("json"), DocumentFormat::kJson);
  EXPECT_EQ(ParseDocumentFormat("xml"), DocumentFormat::kXml);
  for (const char* word : {"yaml", "JSON", "", "xml "}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(ParseDocumentFormat(word), std::nullopt);
  }
  EXPECT_EQ(FormatWord(DocumentFormat::kXml), "xml");
}

}  // namespace
}  // namespace quillfen
