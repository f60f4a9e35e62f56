// Any text as an XML migration document and as an XML configuration: the
// reader fails only with its documented messages, and what it reads
// survives both writers as far as each writer keeps it.
#include <cstddef>
#include <cstdint>

#include "fuzz/document_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::CheckXmlDocument<Migration>(text);
  fuzz::CheckXmlDocument<Config>(text);
  fuzz::CheckConfigTakesMigrations(text, DocumentFormat::kXml);
  return 0;
}
