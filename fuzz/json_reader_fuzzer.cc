// Any text as a JSON migration document and as a JSON configuration: the two
// JSON readers agree, and what they read survives both writers.
#include <cstddef>
#include <cstdint>

#include "fuzz/document_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::CheckJsonDocument<Migration>(text);
  fuzz::CheckJsonDocument<Config>(text);
  fuzz::CheckConfigTakesMigrations(text, DocumentFormat::kJson);
  return 0;
}
