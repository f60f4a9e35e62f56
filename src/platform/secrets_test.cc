#include "platform/secrets.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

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
