/*
 * Checks address splitting and port parsing on literal inputs, malformed ones included.
 */
#include "dbclient/address.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(SplitHostPortTest, Forms) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitHostPort("localhost"), (P{"localhost", ""}));
  EXPECT_EQ(SplitHostPort("db.example:5433"), (P{"db.example", "5433"}));
  EXPECT_EQ(SplitHostPort("[::1]:6000"), (P{"::1", "6000"}));
  EXPECT_EQ(SplitHostPort("[::1]"), (P{"::1", ""}));
  EXPECT_EQ(SplitHostPort("::1"), (P{"::1", ""}));
  // An empty or non-numeric port is not split off, so the colon stays in the host.
  EXPECT_EQ(SplitHostPort("host:"), (P{"host:", ""}));
  EXPECT_EQ(SplitHostPort("host:pg"), (P{"host:pg", ""}));
  EXPECT_EQ(SplitHostPort(""), (P{"", ""}));
}

TEST(ParsePortTest, Cases) {
  EXPECT_EQ(*ParsePort(""), 0u);
  EXPECT_EQ(*ParsePort("3306"), 3306u);
  // "65536" fails the final range check, while "99999999999" stops at its sixth digit, once the
  // value has passed 65535.
  for (const char* bad : {"0", "65536", "99999999999", "33 06", "-1", "x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParsePort(bad).ok());
  }
}

}  // namespace
}  // namespace quillfen
