/*
 * Resolves whole command lines and checks the live-database settings that come out. The first test
 * climbs through the layers, from defaults to variables to flags; the second checks the kind and
 * text of the errors.
 */
#include <gtest/gtest.h>

#include "cli/cli_test_support.h"
#include "cli/settings.h"

namespace quillfen::cli {
namespace {

class LiveSettingsTest : public WorkingDirTest {};

TEST_F(LiveSettingsTest, DefaultsFlagsAndVariables) {
  Result<Settings> s = Resolve({"up"});
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->db_lock_timeout, std::chrono::seconds(5));
  EXPECT_EQ(s->db_lock_retries, 3);
  EXPECT_EQ(s->statement_timeout, std::chrono::seconds(0));
  EXPECT_FALSE(s->no_table_copy);
  EXPECT_FALSE(s->online);

  // The values differ from the defaults checked above, so each one shows that its variable was
  // read.
  const Environment env = {{"QUILLFEN_DBLOCKTIMEOUT", "0"},
                           {"QUILLFEN_DBLOCKRETRIES", "7"},
                           {"QUILLFEN_STATEMENTTIMEOUT", "600"},
                           {"QUILLFEN_NOTABLECOPY", "true"}};
  s = Resolve({"up"}, "", env);
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_EQ(s->db_lock_timeout, std::chrono::seconds(0));
  EXPECT_EQ(s->db_lock_retries, 7);
  EXPECT_EQ(s->statement_timeout, std::chrono::seconds(600));
  EXPECT_TRUE(s->no_table_copy);
  // A flag given wins, its default value too.
  s = Resolve({"-dbLockTimeout=5", "-dbLockRetries=0", "-noTableCopy=false",
               "-online", "add"},
              "", env);
  ASSERT_TRUE(s.ok()) << s.status().message();
  // The variable still says 0, so 5 shows that the flag won although it only repeats the default.
  EXPECT_EQ(s->db_lock_timeout, std::chrono::seconds(5));
  // 0 is a real count, not a sign for "unset": neither the variable's 7 nor the default 3 takes
  // its place.
  EXPECT_EQ(s->db_lock_retries, 0);
  EXPECT_FALSE(s->no_table_copy);
  EXPECT_TRUE(s->online);
}

TEST_F(LiveSettingsTest, BadValuesAreFlagErrors) {
  struct Case {
    std::string flag;
    const char* expected;
  } cases[] = {
      {"-dbLockTimeout=5s", "a whole number of seconds"},
      {"-statementTimeout=-1", "a whole number of seconds"},
      {"-dbLockRetries=101", "a whole number of retries from 0 to 100"},
      {"-dbLockRetries=two", "a whole number of retries from 0 to 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Result<Settings> s = Resolve({c.flag, "up"});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().kind(), ErrorKind::kFlags);
    // Splits the flag at "=": "-dbLockTimeout=5s" gives the value "5s" and, without the dash, the
    // name "dbLockTimeout".
    const std::string value = c.flag.substr(c.flag.find('=') + 1);
    const std::string name = c.flag.substr(1, c.flag.find('=') - 1);
    // Only the start is compared; the rest of the usage listing follows it.
    EXPECT_TRUE(s.status().message().starts_with(
        "invalid value \"" + value + "\" for -" + name + ": " + c.expected +
        " expected\nUsage of quillfen:\n"))
        << s.status().message();
  }
  // A bad on/off variable is a usage error, unlike the flag errors above, and "yes" is not an
  // accepted spelling.
  Result<Settings> s = Resolve({"up"}, "", {{"QUILLFEN_NOTABLECOPY", "yes"}});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().kind(), ErrorKind::kUsage);
}

}  // namespace
}  // namespace quillfen::cli
