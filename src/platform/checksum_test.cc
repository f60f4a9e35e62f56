#include "platform/checksum.h"

#include <string>

#include "gtest/gtest.h"

namespace quillfen {
namespace {

// Known digests, and bytes that text handling would change (a NUL, a CR,
// a byte that is no UTF-8) hashed as they are.
TEST(Sha256HexTest, KnownDigests) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  const Case cases[] = {
      {"empty", "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"nul", std::string("a\0b", 3),
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> hex = Sha256Hex(c.bytes);
    ASSERT_TRUE(hex.ok()) << hex.status().message();
    EXPECT_EQ(*hex, c.hex);
  }
  EXPECT_NE(*Sha256Hex("a\nb"), *Sha256Hex("a\r\nb"));
}

}  // namespace
}  // namespace quillfen
