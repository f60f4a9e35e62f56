/*
 * Checks the flag parser, the on/off reader and the usage listing through ParseFlags, ParseOnOff
 * and UsageListing. Accepted command lines are compared flag by flag with a FlagValues built up
 * from the defaults, rejected ones by status kind and whole message. The error and help cases take
 * their expected listing from UsageListing itself, so the listing's own text is pinned only by the
 * last test.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/testdata.h"

namespace quillfen::cli {
namespace {

using Args = std::vector<std::string>;
using Values = std::vector<std::pair<std::string_view, std::string>>;

// Each case names just the flags that should end up non-default; the loop then compares all
// declared flags, so a value landing in the wrong flag fails too. The case "-p", "--p=F" lists
// none, because the second word puts p back to "false", its default.
TEST(FlagsTest, SyntaxCases) {
  struct Case {
    const char* name;
    Args args;
    Values values;  // flags expected to differ from their defaults
    Args positionals;
  } cases[] = {
      {"nothing", {}, {}, {}},
      {"one dash with =", {"-u=bob", "up"}, {{kFlagUser, "bob"}}, {"up"}},
      {"two dashes, separate value",
       {"--u", "bob", "up"},
       {{kFlagUser, "bob"}},
       {"up"}},
      {"value may look like a flag", {"-u", "-x"}, {{kFlagUser, "-x"}}, {}},
      {"value after = may hold =", {"-d=a=b"}, {{kFlagDbName, "a=b"}}, {}},
      {"empty value", {"-indexPrefix="}, {{kFlagIndexPrefix, ""}}, {}},
      {"last value wins",
       {"-u", "a", "-u=b", "-port", "1"},
       {{kFlagUser, "b"}, {kFlagPort, "1"}},
       {}},
      {"h takes a host",
       {"-h", "db.local", "up"},
       {{kFlagHost, "db.local"}},
       {"up"}},
      {"on/off alone",
       {"-p", "-storeDirectSQL", "up"},
       {{kFlagPassword, "true"}, {kFlagStoreDirectSQL, "true"}},
       {"up"}},
      {"on/off never takes the next argument",
       {"-version", "false"},
       {{kFlagVersion, "true"}},
       {"false"}},
      {"on/off set off explicitly", {"-p", "--p=F"}, {}, {}},
      {"first non-flag starts positionals",
       {"up", "-d", "shop"},
       {},
       {"up", "-d", "shop"}},
      {"-- is dropped and ends flags",
       {"-u=x", "--", "-d", "shop"},
       {{kFlagUser, "x"}},
       {"-d", "shop"}},
      {"lone - is kept as a positional",
       {"-", "-d", "shop"},
       {},
       {"-", "-d", "shop"}},
      {"empty argument is positional", {"", "-d"}, {}, {"", "-d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<CommandLine> cl = ParseFlags(c.args, "quillfen");
    ASSERT_TRUE(cl.ok()) << cl.status().message();
    FlagValues expected;
    for (const auto& [name, value] : c.values) expected.Set(name, value);
    for (const FlagDef& f : DeclaredFlags()) {
      EXPECT_EQ(cl->flags.Text(f.name), expected.Text(f.name)) << f.name;
    }
    EXPECT_EQ(cl->positionals, c.positionals);
  }
}

// v starts at the opposite of the expected value, so returning true without storing anything would
// fail.
TEST(FlagsTest, OnOffSpellings) {
  for (const char* on : {"1", "t", "T", "TRUE", "true", "True"}) {
    bool v = false;
    EXPECT_TRUE(ParseOnOff(on, &v) && v) << on;
  }
  for (const char* off : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool v = true;
    EXPECT_TRUE(ParseOnOff(off, &v) && !v) << off;
  }
  // Case matters beyond the listed spellings ("tRUE"), and blanks are not trimmed (" true").
  for (const char* bad : {"", "yes", "on", "tRUE", "2", " true"}) {
    bool v = false;
    EXPECT_FALSE(ParseOnOff(bad, &v)) << bad;
  }
}

// The error line names the flag with one dash however it was typed, --nope=1 giving -nope, while a
// syntax error repeats the argument whole. In the case "-p", "--migDir" p takes no value, so
// migDir is the last word and lacks one.
TEST(FlagsTest, ErrorsWriteOneLineThenTheUsageListing) {
  struct Case {
    Args args;
    std::string line;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--nope=1", "up"}, "flag provided but not defined: -nope"},
      {{"-H", "host"}, "flag provided but not defined: -H"},
      {{"-u"}, "flag needs an argument: -u"},
      {{"-p", "--migDir"}, "flag needs an argument: -migDir"},
      {{"---u"}, "bad flag syntax: ---u"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-p=yes"}, "invalid boolean value \"yes\" for -p: parse error"},
      {{"-version="}, "invalid boolean value \"\" for -version: parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<CommandLine> cl = ParseFlags(c.args, "./quillfen");
    ASSERT_FALSE(cl.ok());
    EXPECT_EQ(cl.status().kind(), ErrorKind::kFlags);
    EXPECT_EQ(cl.status().message(),
              c.line + "\n" + UsageListing("./quillfen"));
  }
}

// Help comes back as a failed status without an error line, also after a valid flag and with a
// value attached.
TEST(FlagsTest, HelpWritesOnlyTheUsageListing) {
  for (const char* help : {"-help", "--help", "-help=1"}) {
    SCOPED_TRACE(help);
    Result<CommandLine> cl = ParseFlags({"-u=x", help, "up"}, "qf/quillfen");
    ASSERT_FALSE(cl.ok());
    EXPECT_EQ(cl.status().kind(), ErrorKind::kFlags);
    EXPECT_EQ(cl.status().message(), UsageListing("qf/quillfen"));
  }
}

TEST(FlagsTest, UsageListingIsSortedByName) {
  EXPECT_EQ(UsageListing("/bin/quillfen"),
            testing::UsageListingFor("/bin/quillfen"));
}

}  // namespace
}  // namespace quillfen::cli
