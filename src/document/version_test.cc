/*
 * Table tests of both version predicates, with SCOPED_TRACE naming the input that failed.
 */
#include "document/version.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(IsValidVersionTest, OneToFifteenDigitsNotAllZeros) {
  struct Case {
    const char* id;
    bool want;
  };
  // The limit is tested from both sides, with 15 digits accepted and 16 refused.
  const Case cases[] = {
      {"1", true},
      {"20150217103000", true},
      {"123456789012345", true},
      {"1234567890123456", false},
      {"0", false},
      {"000", false},
      {"", false},
      {"12a", false},
      {"-1", false},
      {" 1", false},
      {"1'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsValidVersion(c.id), c.want);
  }
}

TEST(VersionIsZeroTest, Cases) {
  for (const char* zero :
       {"", "0", "000", "-0", "+", "12a", " 1", "1 ", "1.5"}) {
    SCOPED_TRACE(zero);
    EXPECT_TRUE(VersionIsZero(zero));
  }
  // A sign or leading zeros do not make a value zero, and 23 digits still work because nothing is
  // converted.
  for (const char* ok :
       {"20150217103000", "-2", "+7", "0001", "99999999999999999999999"}) {
    SCOPED_TRACE(ok);
    EXPECT_FALSE(VersionIsZero(ok));
  }
}

}  // namespace
}  // namespace quillfen
