#include "platform/checksum.h"

// The digest's own functions rather than the provider interface: the
// provider's set-up costs about as much as hashing 600 migration files, and
// every run that checks its applied files would pay it. They use the same
// processor-specific code (SHA extensions where the processor has them).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace quillfen {

Result<std::string> Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 ||
      SHA256_Update(&context, bytes.data(), bytes.size()) != 1 ||
      SHA256_Final(digest, &context) != 1) {
    return Status::Runtime(
        "the cryptography library could not compute a SHA-256 checksum");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace quillfen
