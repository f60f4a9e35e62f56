#include "platform/checksum.h"

// The digest's own functions rather than the provider interface: the
// provider's set-up costs about as much as hashing 600 migration files, and
// every run that checks its applied files would pay it. They use the same
// processor-specific code (SHA extensions where the processor has them).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace quillfen {
namespace {

std::string Hex(const unsigned char (&digest)[SHA256_DIGEST_LENGTH]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return hex;
}

Status Failed() {
  return Status::Runtime(
      "the cryptography library could not compute a SHA-256 checksum");
}

}  // namespace

Result<std::string> Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 ||
      SHA256_Update(&context, bytes.data(), bytes.size()) != 1 ||
      SHA256_Final(digest, &context) != 1) {
    return Failed();
  }
  return Hex(digest);
}

Result<std::string> TextSha256Hex(std::string_view text) {
  // The final line ends first: each LF, and the CR of a CR LF pair.
  while (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  // Then the rest, fed to the digest in runs that leave out the CR of each
  // CR LF pair: no copy of the text is made.
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1) return Failed();
  std::size_t run = 0;
  for (std::size_t cr = text.find("\r\n"); cr != std::string_view::npos;
       cr = text.find("\r\n", cr + 2)) {
    if (SHA256_Update(&context, text.data() + run, cr - run) != 1) {
      return Failed();
    }
    run = cr + 1;  // the LF starts the next run
  }
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256_Update(&context, text.data() + run, text.size() - run) != 1 ||
      SHA256_Final(digest, &context) != 1) {
    return Failed();
  }
  return Hex(digest);
}

}  // namespace quillfen
