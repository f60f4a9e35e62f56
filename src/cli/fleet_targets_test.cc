#include "cli/fleet_targets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen::cli {
namespace {

using fleet::TargetLine;

TEST(FleetTargetsTest, NamesSchemasAndTheLinesRefused) {
  Result<std::vector<PreparedTarget>> good = PrepareTargets(
      {{1, "eu-1", "postgres://app:s3cret@db1:5432/shop?sslmode=require", ""},
       {2, "", "postgres://app:s3cret@db1:5432/shop", "tenant_1"},
       {3, "", "mysql://app:p%40w@db2/shop", ""},
       {4, "", "sqlite:data/app.db", ""}},
      "fleet.txt", "");
  ASSERT_TRUE(good.ok()) << good.status().message();
  ASSERT_EQ(good->size(), 4u);
  EXPECT_EQ((*good)[0].info.name, "eu-1");
  EXPECT_EQ((*good)[0].info.schema, "");
  EXPECT_EQ((*good)[0].info.url_shown,
            "postgres://app:****@db1:5432/shop?sslmode=require");
  EXPECT_TRUE((*good)[0].url_has_password);
  EXPECT_EQ((*good)[1].info.name, "db1:5432/shop/tenant_1");
  EXPECT_EQ((*good)[1].info.schema, "tenant_1");  // the line's wins
  EXPECT_EQ((*good)[3].info.name, "data/app.db");
  // The fleet's schema is every PostgreSQL line's that gives none.
  Result<std::vector<PreparedTarget>> shared =
      PrepareTargets({{1, "", "postgres://app@db/shop", ""},
                      {2, "", "postgres://app@db/shop", "own"}},
                     "fleet.txt", "shared");
  ASSERT_TRUE(shared.ok()) << shared.status().message();
  EXPECT_EQ((*shared)[0].info.schema, "shared");
  EXPECT_EQ((*shared)[0].info.name, "db/shop/shared");
  EXPECT_EQ((*shared)[1].info.schema, "own");

  struct Case {
    std::vector<TargetLine> lines;
    std::string shared_schema;
    std::string message;
  } cases[] = {
      {{{3, "", "postgres://app:s3cret@db/x", "a"},
        {7, "", "postgres://other:pw@db/x", "a"}},
       "",
       "fleet.txt:7: the name \"db/x/a\" is taken by line 3"},
      {{{3, "a", "postgres://app:s3cret@db/x", "t"},
        {5, "b", "postgres://other@db/x", "t"}},
       "",
       "fleet.txt:5: the same database as line 3 (a target runs once in a "
       "fleet)"},
      {{{2, "x", "sqlite:a.db", "t"}},
       "",
       "fleet.txt:2: the schema \"t\" is for a sqlite3 database, but a "
       "schema applies to PostgreSQL only"},
      {{{2, "x", "mysql://app:s3cret@db/x", ""}},
       "everyone",
       "fleet.txt:2: the schema \"everyone\" is for a mysql database, but a "
       "schema applies to PostgreSQL only (it is every target's: -schema, "
       "QUILLFEN_SCHEMA or Schema in the configuration file; give it on the "
       "PostgreSQL lines instead)"},
      {{{4, "x", "ftp://app:s3cret@db/x", ""}},
       "",
       "fleet.txt:4: invalid database URL \"ftp://app:****@db/x\": unknown "
       "scheme \"ftp\" (postgres, postgresql, mysql, mariadb, sqlite and "
       "sqlite3 are known)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result<std::vector<PreparedTarget>> t =
        PrepareTargets(c.lines, "fleet.txt", c.shared_schema);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.status().kind(), ErrorKind::kUsage);
    EXPECT_EQ(t.status().message(), c.message);
  }
}

TEST(FleetTargetsTest, ARunSeesItsOwnDatabaseAndNoOther) {
  const Environment env = {
      {"PATH", "/bin"},
      {"DATABASE_URL", "postgres://app:other-secret@elsewhere/app"},
      {"QUILLFEN_URL", "mysql://root:root-secret@db/x"},
      {"QUILLFEN_DBNAME", "shop"},
      {"QUILLFEN_DBHOSTNAME", "h"},
      {"QUILLFEN_DBPORT", "1"},
      {"QUILLFEN_DBTYPE", "mysql"},
      {"QUILLFEN_SCHEMA", "shared"},
      {"QUILLFEN_TARGETS", "fleet.txt"},
      {"QUILLFEN_PARALLEL", "8"},
      {"QUILLFEN_PASSWORD", "env-secret"},
      {"QUILLFEN_LOCKTIMEOUT", "5"},
      {"PGPASSWORD", "libpq's"},
  };
  PreparedTarget t;
  t.url = "postgres://app:line-secret@db/shop";
  t.info.schema = "tenant_1";
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(TargetEnvironment(env, t, "")),
            sorted({"PATH=/bin", "QUILLFEN_PASSWORD=env-secret",
                    "QUILLFEN_LOCKTIMEOUT=5", "PGPASSWORD=libpq's",
                    "QUILLFEN_URL=postgres://app:line-secret@db/shop",
                    "QUILLFEN_SCHEMA=tenant_1", "QUILLFEN_FLEET_REPORT_FD=3"}));
  // -p's password stands for the environment's.
  t.info.schema.clear();
  EXPECT_EQ(sorted(TargetEnvironment(env, t, "typed")),
            sorted({"PATH=/bin", "QUILLFEN_LOCKTIMEOUT=5", "PGPASSWORD=libpq's",
                    "QUILLFEN_URL=postgres://app:line-secret@db/shop",
                    "QUILLFEN_PASSWORD=typed", "QUILLFEN_FLEET_REPORT_FD=3"}));
}

TEST(FleetTargetsTest, ARunsCommandLineHasNoneOfTheFleetsOwnFlags) {
  Result<CommandLine> cl = ParseFlags(
      {"-targets", "fleet.txt", "-parallel=8", "--canary", "2", "-failFast",
       "-schema=s", "-p", "-version", "-color=auto", "-migDir", "db/m",
       "-quiet", "-lockTimeout=5", "-dryRun=false", "up", "--json", "2"},
      "quillfen");
  ASSERT_TRUE(cl.ok()) << cl.status().message();
  EXPECT_EQ(TargetArguments(*cl, "/usr/bin/quillfen", true, true),
            (std::vector<std::string>{
                "/usr/bin/quillfen", "-migDir=db/m", "-lockTimeout=5",
                "-dryRun=false", "-quiet=true", "-color=always", "up", "2"}));
  EXPECT_EQ(TargetArguments(*cl, "quillfen", false, false).back(), "2");
  EXPECT_EQ(TargetArguments(*cl, "quillfen", false, false).end()[-4],
            "-color=never");
}

}  // namespace
}  // namespace quillfen::cli
