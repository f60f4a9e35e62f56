#include "common/secret.h"

#include <gtest/gtest.h>

#include <utility>

namespace quillfen {
namespace {

// True when every byte of [bytes, bytes + size) is zero.
bool Zeros(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\0') return false;
  }
  return true;
}

TEST(SecretTest, WipeLeavesNoByteOfTheSecret) {
  std::string secret(40, 's');
  secret.resize(10);  // the bytes past the size are the secret's too
  const char* bytes = secret.data();
  const size_t capacity = secret.capacity();
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  ASSERT_EQ(secret.data(), bytes);  // same buffer, now zeros
  EXPECT_TRUE(Zeros(bytes, capacity));
}

// Wherever a password passes through a Secret, the place it came from is
// wiped: a short text lives inside the string object, where a move copies
// it, and a long one's old buffer is reused or freed.
TEST(SecretTest, NoCopyIsLeftWhereItCameFrom) {
  for (const std::string text : {std::string("pw"), std::string(100, 'p')}) {
    SCOPED_TRACE(text.size());
    std::string source = text;
    const char* bytes = source.data();
    Secret secret = Secret::TakeFrom(&source);
    EXPECT_EQ(secret.view(), text);
    EXPECT_TRUE(source.empty());
    if (source.data() == bytes) EXPECT_TRUE(Zeros(bytes, text.size()));

    Secret moved = std::move(secret);
    EXPECT_TRUE(secret.empty());  // NOLINT: what a move leaves is defined
    EXPECT_EQ(moved.view(), text);
    EXPECT_EQ(std::string(moved.c_str()), text);

    moved = Secret(std::string("other"));
    EXPECT_EQ(moved.view(), "other");
  }
}

}  // namespace
}  // namespace quillfen
