// Any text as an SQL migration document (document/sql_document.h): what is
// read writes back, and the written form reads to the same migration.
#include <cstddef>
#include <cstdint>

#include "document/sql_document.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Migration m;
  const Status read = DecodeSqlDocument(text, "1", &m);
  if (!read.ok()) {
    FUZZ_CHECK(read.kind() == ErrorKind::kFile);
    FUZZ_CHECK(!read.message().empty());
    return 0;
  }
  FUZZ_CHECK(m.ID == "1");
  Result<std::string> written = EncodeSqlDocument(m);
  FUZZ_CHECK(written.ok());
  Migration back;
  FUZZ_CHECK(DecodeSqlDocument(*written, "1", &back).ok());
  FUZZ_CHECK(back == m);
  return 0;
}
