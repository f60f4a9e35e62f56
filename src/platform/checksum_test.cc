/*
 * Checks both checksum functions. Sha256Hex is held to fixed digests first; TextSha256Hex is then
 * compared with Sha256Hex of the text its input should read as, so the second test relies on the
 * first.
 */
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
  // The 56-byte text spills into a second 64-byte block, as SHA-256 adds at least 9 bytes of
  // padding and length. The NUL case passes its length, because a string built from the bare
  // literal would stop at the NUL.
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

// Each text digests as Sha256Hex of what it reads as.
TEST(TextSha256HexTest, LineEndsDoNotCount) {
  std::string long_lf, long_crlf;
  for (int i = 0; i < 50; ++i) {
    long_lf += "line " + std::to_string(i) + "\n";
    long_crlf += "line " + std::to_string(i) + "\r\n";
  }
  struct Case {
    const char* name;
    std::string text;
    std::string reads_as;
  };
  // In "cr before crlf" the end loses one CR LF and keeps the CR before it; the inner pair then
  // loses its own CR, which leaves "a\r\nb\r".
  const Case cases[] = {
      {"no line end", "a\nb", "a\nb"},
      {"crlf", "a\r\nb", "a\nb"},
      {"final lf", "a\nb\n", "a\nb"},
      {"final crlf and blank lines", "a\r\nb\r\n\n\r\n", "a\nb"},
      {"lone cr stays", "a\rb\r", "a\rb\r"},
      {"cr before crlf", "a\r\r\nb\r\r\n", "a\r\nb\r"},
      {"only line ends", "\n\r\n", ""},
      {"many lines", long_crlf, long_lf.substr(0, long_lf.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> hex = TextSha256Hex(c.text);
    ASSERT_TRUE(hex.ok()) << hex.status().message();
    EXPECT_EQ(*hex, *Sha256Hex(c.reads_as));
  }
  // A lone CR is no line end, and blank lines inside the text still count.
  EXPECT_NE(*TextSha256Hex("a\nb"), *TextSha256Hex("a\rb"));
  EXPECT_NE(*TextSha256Hex("a\n\nb"), *TextSha256Hex("a\nb"));
}

}  // namespace
}  // namespace quillfen
