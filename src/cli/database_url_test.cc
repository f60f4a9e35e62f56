#include "cli/database_url.h"

#include <gtest/gtest.h>

namespace quillfen::cli {
namespace {

TEST(DatabaseUrlTest, GoodUrls) {
  struct Case {
    const char* url;
    DatabaseUrl want;
  } cases[] = {
      {"postgres://app:secret@db:5432/shop?sslmode=verify-full",
       {"postgres", "db", "5432", "app", "secret", "shop", "verify-full", ""}},
      {"postgresql://db/shop", {"postgres", "db", "", "", "", "shop", "", ""}},
      {"POSTGRES://a@[::1]:6000/x?sslrootcert=%2Fetc%2Fca.pem&sslmode=require",
       {"postgres", "::1", "6000", "a", "", "x", "require", "/etc/ca.pem"}},
      {"postgres:///shop", {"postgres", "", "", "", "", "shop", "", ""}},
      {"mysql://app:p%40ss%3Aw%2Fd@db.example:3307/shop",
       {"mysql", "db.example", "3307", "app", "p@ss:w/d", "shop", "", ""}},
      // An unescaped "@" in the password: the last one ends the user part.
      {"mariadb://app:a@b@db/shop",
       {"mysql", "db", "", "app", "a@b", "shop", "", ""}},
      {"mysql://app:@db", {"mysql", "db", "", "app", "", "", "", ""}},
      {"sqlite:app.db", {"sqlite3", "", "", "", "", "app.db", "", ""}},
      {"sqlite3:/var/lib/app/db.sqlite3",
       {"sqlite3", "", "", "", "", "/var/lib/app/db.sqlite3", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<DatabaseUrl> got = ParseDatabaseUrl(c.url);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(got->db_type, c.want.db_type);
    EXPECT_EQ(got->host, c.want.host);
    EXPECT_EQ(got->port, c.want.port);
    EXPECT_EQ(got->user, c.want.user);
    EXPECT_EQ(got->password, c.want.password);
    EXPECT_EQ(got->name, c.want.name);
    EXPECT_EQ(got->ssl_mode, c.want.ssl_mode);
    EXPECT_EQ(got->ssl_root_cert, c.want.ssl_root_cert);
  }
}

// Every problem is wrong usage, named, and the password never shows.
TEST(DatabaseUrlTest, BadUrlsNameTheProblemAndHideThePassword) {
  struct Case {
    const char* url;
    const char* problem;
  } cases[] = {
      {"db.example/shop", "no scheme"},
      {"oracle://u:hunter22@db/x", "unknown scheme \"oracle\""},
      {"postgres:db/shop", "\"//\" must follow the scheme"},
      {"postgres://u:hunter22@db:0/x", "the port is no number 1 to 65535"},
      {"postgres://u:hunter22@db:70000/x", "the port is no number"},
      {"postgres://u:hunter22@db:54a/x", "the port is no number"},
      {"postgres://u:hunter22@db:/x", "the port is no number"},
      {"postgres://u:hunter22@[::1/x", "closing \"]\""},
      {"postgres://u:hunter22@[::1]x/y", "text after the host"},
      {"postgres://u%zz:hunter22@db/x", "percent-escape in the user name"},
      {"postgres://u:hunter22%4@db/x", "percent-escape in the password"},
      {"postgres://u:hunter22@db/x?sslmode=require&timeout=3",
       "unknown parameter \"timeout\""},
      {"mysql://u:hunter22@db/x#frag", "fragment"},
      {"sqlite:", "no database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<DatabaseUrl> got = ParseDatabaseUrl(c.url);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().kind(), ErrorKind::kUsage);
    EXPECT_NE(got.status().message().find(c.problem), std::string::npos)
        << got.status().message();
    EXPECT_EQ(got.status().message().find("hunter22"), std::string::npos)
        << got.status().message();
  }
}

TEST(DatabaseUrlTest, MaskedHidesOnlyThePassword) {
  EXPECT_EQ(Masked("postgres://app:secret@db:5432/shop"),
            "postgres://app:****@db:5432/shop");
  EXPECT_EQ(Masked("mysql://app@db/shop"), "mysql://app@db/shop");
  EXPECT_EQ(Masked("mysql://app:a@b@db/x"), "mysql://app:****@db/x");
  EXPECT_EQ(Masked("sqlite:a:b@c"), "sqlite:a:b@c");
}

}  // namespace
}  // namespace quillfen::cli
