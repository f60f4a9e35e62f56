#include "cli/database_url.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen::cli {
namespace {

using Options = std::vector<PostgresOption>;

// libpq's own order of its options is its business: compared sorted.
Options Sorted(Options options) {
  std::sort(options.begin(), options.end(),
            [](const PostgresOption& a, const PostgresOption& b) {
              return a.keyword < b.keyword;
            });
  return options;
}

TEST(DatabaseUrlTest, GoodUrls) {
  struct Want {
    DbType db_type;
    std::string host, port, user, password, name, ssl_mode, ssl_root_cert;
    Options options = {};
    std::vector<std::string> ignored = {};
  };
  struct Case {
    const char* url;
    Want want;
  } cases[] = {
      {"postgres://app:secret@db:5432/shop?sslmode=verify-full",
       {DbType::kPostgres, "db", "5432", "app", "secret", "shop", "verify-full",
        ""}},
      {"postgresql://db/shop",
       {DbType::kPostgres, "db", "", "", "", "shop", "", ""}},
      {"POSTGRES://a@[::1]:6000/x?sslrootcert=%2Fetc%2Fca.pem&sslmode=require",
       {DbType::kPostgres, "::1", "6000", "a", "", "x", "require",
        "/etc/ca.pem"}},
      {"postgres:///shop", {DbType::kPostgres, "", "", "", "", "shop", "", ""}},
      // libpq's host lists; an entry without a port has the standard one.
      {"postgres://u@h1:5432,h2:5433/db",
       {DbType::kPostgres, "h1,h2", "5432,5433", "u", "", "db", "", ""}},
      {"postgres://u@h1:5433,h2/db",
       {DbType::kPostgres, "h1,h2", "5433,5432", "u", "", "db", "", ""}},
      {"postgresql:///shop?host=/run/postgresql",
       {DbType::kPostgres, "/run/postgresql", "", "", "", "shop", "", ""}},
      // Every other libpq parameter is passed on, decoded.
      {"postgres://app@db/my%20db?application_name=qf%20probe&connect_"
       "timeout=3&options=-c%20search_path%3Dapp&target_session_attrs=any",
       {DbType::kPostgres, "db", "", "app", "", "my db", "", "",
        Options{{"application_name", "qf probe"},
                {"connect_timeout", "3"},
                {"options", "-c search_path=app"},
                {"target_session_attrs", "any"}}}},
      // libpq reads "?" and "#" in the password as the password's.
      {"postgres://app:pa?ss#1@db/shop",
       {DbType::kPostgres, "db", "", "app", "pa?ss#1", "shop", "", ""}},
      {"mysql://app:p%40ss%3Aw%2Fd@db.example:3307/shop",
       {DbType::kMySQL, "db.example", "3307", "app", "p@ss:w/d", "shop", "",
        ""}},
      {"mysql://app:s3cret@my%2Ddb.example/my%20db?pool=5&sslmode=require&"
       "reconnect=true&pool=6",
       {DbType::kMySQL,
        "my-db.example",
        "",
        "app",
        "s3cret",
        "my db",
        "require",
        "",
        {},
        {"pool", "reconnect"}}},
      // An unescaped "@" in the password: the last one ends the user part.
      {"mariadb://app:a@b@db/shop",
       {DbType::kMySQL, "db", "", "app", "a@b", "shop", "", ""}},
      {"postgres://app:a@b@db/shop",
       {DbType::kPostgres, "db", "", "app", "a@b", "shop", "", ""}},
      {"mysql://app:@db", {DbType::kMySQL, "db", "", "app", "", "", "", ""}},
      {"MySQL://[::1]:3306/x",
       {DbType::kMySQL, "::1", "3306", "", "", "x", "", ""}},
      {"sqlite:app.db", {DbType::kSQLite, "", "", "", "", "app.db", "", ""}},
      {"sqlite3:/var/lib/app/db.sqlite3",
       {DbType::kSQLite, "", "", "", "", "/var/lib/app/db.sqlite3", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<DatabaseUrl> got = ParseDatabaseUrl(c.url);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_TRUE(got->parameter_problem.ok())
        << got->parameter_problem.message();
    EXPECT_EQ(got->db_type, c.want.db_type);
    EXPECT_EQ(got->host, c.want.host);
    EXPECT_EQ(got->port, c.want.port);
    EXPECT_EQ(got->user, c.want.user);
    EXPECT_EQ(got->password.view(), c.want.password);
    EXPECT_EQ(got->name, c.want.name);
    EXPECT_EQ(got->ssl_mode, c.want.ssl_mode);
    EXPECT_EQ(got->ssl_root_cert, c.want.ssl_root_cert);
    EXPECT_EQ(Sorted(got->options), Sorted(c.want.options));
    EXPECT_EQ(got->ignored_parameters, c.want.ignored);
  }
}

// Parameters that cannot be used leave the rest of the URL readable, and
// say why by the parameter's name only.
TEST(DatabaseUrlTest, ParameterProblemsKeepTheRest) {
  struct Case {
    const char* url;
    const char* problem;
  } cases[] = {
      {"postgres://app:hunter22@db/shop?pool=5&application_name=x",
       "libpq refuses its parameter \"pool\" (invalid URI query parameter)"},
      {"postgres://app:hunter22@db/shop?search_path=app&pool=5",
       "libpq refuses its parameters \"search_path\" (invalid URI query "
       "parameter), \"pool\""},
      {"postgres://app@db/shop?password=hunter22%zz",
       "libpq refuses its parameter \"password\" (invalid percent-encoded "
       "token)"},
      {"mysql://app:hunter22@db/shop?pool=%zz",
       "its parameters: it is not a valid URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<DatabaseUrl> got = ParseDatabaseUrl(c.url);
    ASSERT_TRUE(got.ok()) << got.status().message();
    EXPECT_EQ(got->host, "db");
    EXPECT_EQ(got->name, "shop");
    const Status& problem = got->parameter_problem;
    EXPECT_EQ(problem.kind(), ErrorKind::kUsage);
    EXPECT_NE(problem.message().find(c.problem), std::string::npos)
        << problem.message();
    EXPECT_EQ(problem.message().find("hunter22"), std::string::npos)
        << problem.message();
  }
}

// Every problem is wrong usage, named, and no part of the password shows,
// whatever characters it holds unescaped.
TEST(DatabaseUrlTest, BadUrlsNameTheProblemAndHideThePassword) {
  const std::string after_host = "an \"@\" after the host";
  struct Case {
    const char* url;
    std::string problem;
  } cases[] = {
      {"db.example/shop", "no scheme"},
      {"hunter22@db/x", "no scheme"},
      {"app:hunter22@127.0.0.1/shop",
       "\"app:****@127.0.0.1/shop\": unknown scheme \"app\""},
      {"oracle://u:hunter22@db/x", "unknown scheme \"oracle\""},
      {"postgres:db/shop", "\"//\" must follow the scheme"},
      {"postgres://u:hunter22@db:0/x", "the port is no number 1 to 65535"},
      {"postgres://u:hunter22@db:70000/x", "the port is no number"},
      {"postgres://u:hunter22@db:54a/x", "the port is no number"},
      {"mysql://u:hunter22@db:/x", "the port is no number"},
      {"postgres://u:hunter22@[::1/x", "libpq cannot read it"},
      {"mysql://u:hunter22@[::1/x", "it is not a valid URL"},
      {"postgres://u%zz:hunter22@db/x", "invalid percent-encoded token"},
      {"mysql://u:hunter22%4@db/x", "it is not a valid URL"},
      {"mysql://u:hunter22%00@db/x", "NUL"},
      {"postgres://u:hunt/er22@db/x", after_host},
      {"mysql://u:hunt/er22@db/x", after_host},
      {"mysql://u:hunt?er22@db/x", after_host},
      {"mysql://u:hunt#er22@db/x", after_host},
      {"postgres://u:hu@nt/er22@db/x", after_host},
      {"postgres://u:hunt/er22@db:5432/x?password=hunter22", after_host},
      {"mysql://u:hunter22@db/x#frag", "fragment"},
      {"mysql://u:hunter22@db/a/b", "the database name holds a \"/\""},
      {"sqlite:", "no database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<DatabaseUrl> got = ParseDatabaseUrl(c.url);
    ASSERT_FALSE(got.ok());
    const std::string& message = got.status().message();
    EXPECT_EQ(got.status().kind(), ErrorKind::kUsage);
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    for (const char* secret : {"hunter22", "hunt", "er22"}) {
      EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
  }
}

TEST(DatabaseUrlTest, MaskedHidesOnlyThePassword) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"postgres://app:secret@db:5432/shop",
       "postgres://app:****@db:5432/shop"},
      {"mysql://app@db/shop", "mysql://app@db/shop"},
      {"mysql://app@db:3306/shop", "mysql://app@db:3306/shop"},
      {"mysql://app:a@b@db/x", "mysql://app:****@db/x"},
      {"mysql://app:a/b?c#d@db/x", "mysql://app:****@db/x"},
      {"app:s3cretpw@127.0.0.1/shop", "app:****@127.0.0.1/shop"},
      {"s3cretpw@127.0.0.1/shop", "****@127.0.0.1/shop"},
      {"postgres://db/x?sslmode=require&password=pw&sslpassword=k",
       "postgres://db/x?sslmode=require&password=****&sslpassword=****"},
      {"postgres://db/x?sslmode=require", "postgres://db/x?sslmode=require"},
  };
  for (const Case& c : cases) EXPECT_EQ(Masked(c.url), c.want) << c.url;
}

}  // namespace
}  // namespace quillfen::cli
