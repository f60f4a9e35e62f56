#include "platform/checksum.h"

#include <openssl/evp.h>

namespace quillfen {
namespace {

// Fetched once: an implicit fetch on every digest costs a provider lookup
// each time, more than hashing a migration file does. Null when the
// library cannot provide it.
const EVP_MD* Sha256() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

}  // namespace

Result<std::string> Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* md = Sha256();
  if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &length,
                                  md, nullptr) != 1) {
    return Status::Runtime(
        "the cryptography library could not compute a SHA-256 checksum");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace quillfen
