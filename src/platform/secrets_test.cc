#include "platform/secrets.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

TEST(SecretsTest, WipeLeavesNoByteOfTheSecret) {
  std::string secret(40, 's');
  secret.resize(10);  // the bytes past the size are the secret's too
  const char* bytes = secret.data();
  const size_t capacity = secret.capacity();
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
  ASSERT_EQ(secret.data(), bytes);  // same buffer, now zeros
  for (size_t i = 0; i < capacity; ++i) EXPECT_EQ(bytes[i], '\0') << i;
}

TEST(SecretsTest, KeepOutOfCoreDumpsMakesTheProcessUndumpable) {
  // In a child, so the test process keeps its own setting.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KeepOutOfCoreDumps();
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quillfen
