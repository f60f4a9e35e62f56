// The connection settings of a pipeline, through the built binary against
// the real MariaDB and PostgreSQL test servers: every TLS mode against
// servers that offer TLS (and one that offers none), each password source
// and their order, a database named by the environment alone, and waiting
// for a server that is not up yet.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "gtest/gtest.h"
#include "runner_e2e_support.h"
#include "testing/clear_text_server.h"
#include "testing/extra_server.h"

namespace quillfen::e2e {
namespace {

using ::quillfen::testing::ClearTextServer;
using ::quillfen::testing::ExtraServer;
using ::quillfen::testing::FreeLoopbackPort;
using ::quillfen::testing::ServerSettings;
using ::quillfen::testing::TlsFiles;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::string>;
using Argv = std::vector<std::string>;

const std::string kScript =
    std::string(QUILLFEN_SOURCE_DIR) + "/scripts/db_servers.sh";
const std::string kWrong = "not-the-password";
const std::string kId = "20150217103000";

// Variables of the developer's shell that would change where a run
// connects, how, or with which password: removed for every run, so that a
// case has only what it sets.
const Env kCleanEnvironment = {"DATABASE_URL",
                               "QUILLFEN_URL",
                               "QUILLFEN_PASSWORD",
                               "QUILLFEN_DBPASSWORD",
                               "QUILLFEN_DBTYPE",
                               "QUILLFEN_DBHOSTNAME",
                               "QUILLFEN_DBPORT",
                               "QUILLFEN_DBUSERNAME",
                               "QUILLFEN_DBNAME",
                               "QUILLFEN_SSLMODE",
                               "QUILLFEN_SSLROOTCERT",
                               "QUILLFEN_WAITTIMEOUT",
                               "PGPASSWORD",
                               "PGPASSFILE",
                               "PGSSLMODE",
                               "PGSSLROOTCERT",
                               "PGSERVICE",
                               "MYSQL_PWD"};

// Every byte but RFC 3986's unreserved ones as %XX.
std::string PercentEscaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Every byte of `text` as %XX, as a URL may write any part.
std::string EveryByteEscaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) out += {'%', kHex[c >> 4], kHex[c & 15]};
  return out;
}

// The start of an [ERROR] status line saying `message`.
std::string ErrorStart(const std::string& message) {
  return kEsc + "[97m[" + kEsc + "[31mERROR" + kEsc + "[97m] " + message;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Argv With(Argv args, const Argv& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class ConnectE2eTest : public DatabaseE2eTest {
 protected:
  const ServerSettings& server() const { return db_->settings(); }
  bool postgres() const { return GetParam() == Server::kPostgres; }
  // The database as the waiting lines name it.
  std::string DisplayName() const {
    return postgres() ? "PostgreSQL" : "MySQL";
  }
  // The variable the client side reads a password from when quillfen has
  // none: libpq's, or the one quillfen reads for MariaDB.
  std::string ClientPasswordVariable() const {
    return postgres() ? "PGPASSWORD" : "MYSQL_PWD";
  }
  // How the server turns a wrong password down.
  std::string LoginRefused() const {
    return postgres() ? "password authentication failed" : "Access denied";
  }

  // Flags naming the scratch database at `host`:`port` ("" for the test
  // server's port), with no password source.
  Argv Target(const std::string& host = "127.0.0.1",
              const std::string& port = "") const {
    return {"-dbType=" + server().db_type,
            "-h",
            host,
            "-port=" + (port.empty() ? server().port : port),
            "-u",
            server().user,
            "-d",
            server().database};
  }
  // The URL of the scratch database at `host` with `password`.
  std::string Url(const std::string& host, const std::string& password,
                  const std::string& query = "",
                  const std::string& scheme = "") const {
    return (scheme.empty() ? server().db_type : scheme) + "://" +
           PercentEscaped(server().user) + ":" + PercentEscaped(password) +
           "@" + host + ":" + server().port + "/" + server().database +
           (query.empty() ? "" : "?" + query);
  }

  // Runs the binary in dir_, with HOME at home_ and the environment cleaned
  // and changed by `env`. No password shows in any output.
  RunOutput Run(const Argv& args, const Env& env = {},
                const std::string& stdin_text = "") {
    RunOptions options;
    options.cwd = dir_.path();
    options.stdin_text = stdin_text;
    options.env = kCleanEnvironment;
    options.env.push_back("HOME=" + home_.path());
    options.env.insert(options.env.end(), env.begin(), env.end());
    RunOutput r = RunQuillfen(args, options);
    ExpectNoPassword(r);
    return r;
  }
  void ExpectNoPassword(const RunOutput& r) const {
    for (const std::string& secret :
         {server().password, PercentEscaped(server().password), kWrong}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
  }

  void WriteConfigFile(const std::string& json_members) {
    dir_.Write("quillfen.conf.json", "{" + json_members + "}");
  }
  void RemoveConfigFile() { unlink(dir_.File("quillfen.conf.json").c_str()); }

  TempDir home_;
};

INSTANTIATE_TEST_SUITE_P(Servers, ConnectE2eTest,
                         ::testing::Values(Server::kMariaDb, Server::kPostgres),
                         ::quillfen::testing::ServerParamName);

// What the session of the run that applies it sees of itself: "tls" or
// "plain", kept in the table tls_seen.
std::string RecordTlsSql(Server server) {
  if (server == Server::kPostgres) {
    return "CREATE TABLE tls_seen AS SELECT CASE WHEN ssl THEN 'tls' ELSE "
           "'plain' END AS seen FROM pg_stat_ssl WHERE pid = pg_backend_pid()";
  }
  return "CREATE TABLE tls_seen AS SELECT IF(VARIABLE_VALUE = '', 'plain', "
         "'tls') AS seen FROM information_schema.SESSION_STATUS WHERE "
         "VARIABLE_NAME = 'SSL_CIPHER'";
}

// Each mode against the test servers, which offer TLS with a certificate
// for IP:127.0.0.1 only: a run that connects records whether its own
// session is encrypted; one that cannot connect as the mode asks fails with
// an [ERROR] line naming why. The messages that prove the CA file was read
// are those of a host-name check, which comes after the chain's.
TEST_P(ConnectE2eTest, TlsModesEncryptAndVerifyAsTheySay) {
  QF_REQUIRE_TLS_FILES(tls);
  const bool pg = postgres();
  const std::string host_name_refused =
      pg ? "does not match host name \"localhost\""
         : "Validation of SSL server certificate failed";
  const std::string chain_refused =
      pg ? "certificate verify failed"
         : "unable to get local issuer certificate";
  const std::string ca = "-sslRootCert=" + tls.ca;
  const std::string other_ca = "-sslRootCert=" + tls.other_ca;
  const std::string query =
      "sslmode=verify-full&sslrootcert=" + PercentEscaped(tls.ca);
  struct Case {
    std::string name;
    Argv args = {};  // before the action
    Env env = {};
    std::string conf = "";  // members of quillfen.conf.json, "" for none
    // "tls" or "plain" for a run that connects, else what its [ERROR] says
    std::string outcome;
  };
  const std::vector<Case> cases = {
      // No mode: libpq's default (prefer, or PGSSLMODE), MariaDB's (none).
      {.name = "no mode", .args = Target(), .outcome = pg ? "tls" : "plain"},
      {.name = "no mode, PGSSLMODE=disable",
       .args = Target(),
       .env = {"PGSSLMODE=disable"},
       .outcome = "plain"},
      {.name = "disable",
       .args = With(Target(), {"-sslMode=disable"}),
       .outcome = "plain"},
      {.name = "prefer",
       .args = With(Target(), {"-sslMode=prefer"}),
       .outcome = "tls"},
      {.name = "require",
       .args = With(Target(), {"-sslMode=require"}),
       .outcome = "tls"},
      {.name = "verify-ca",
       .args = With(Target(), {"-sslMode=verify-ca", ca}),
       .outcome = "tls"},
      {.name = "verify-full",
       .args = With(Target(), {"-sslMode=verify-full", ca}),
       .outcome = "tls"},
      {.name = "verify-full at a host the certificate does not name",
       .args = With(Target("localhost"), {"-sslMode=verify-full", ca}),
       .outcome = host_name_refused},
      {.name = "verify-ca at a host the certificate does not name",
       .args = With(Target("localhost"), {"-sslMode=verify-ca", ca}),
       .outcome = "tls"},
      // prefer never checks the certificate.
      {.name = "prefer with a CA that did not sign it",
       .args = With(Target(), {"-sslMode=prefer", other_ca}),
       .outcome = "tls"},
      {.name = "verify-ca with a CA that did not sign it",
       .args = With(Target(), {"-sslMode=verify-ca", other_ca}),
       .outcome = chain_refused},
      {.name = "verify-full with a CA that did not sign it",
       .args = With(Target(), {"-sslMode=verify-full", other_ca}),
       .outcome = chain_refused},
      {.name = "a URL's sslmode and sslrootcert",
       .env = {"DATABASE_URL=" + Url("127.0.0.1", server().password, query)},
       .outcome = "tls"},
      {.name = "a URL's sslmode and sslrootcert, another host name",
       .env = {"DATABASE_URL=" + Url("localhost", server().password, query)},
       .outcome = host_name_refused},
      {.name = "QUILLFEN_SSLMODE and QUILLFEN_SSLROOTCERT",
       .args = Target("localhost"),
       .env = {"QUILLFEN_SSLMODE=verify-full",
               "QUILLFEN_SSLROOTCERT=" + tls.ca},
       .outcome = host_name_refused},
      {.name = "SslMode and SslRootCert in the configuration file",
       .args = Target("localhost"),
       .conf =
           "\"SslMode\": \"verify-full\", \"SslRootCert\": \"" + tls.ca + "\"",
       .outcome = host_name_refused},
  };

  const Env password = {"QUILLFEN_PASSWORD=" + server().password};
  dir_.Write(kId + ".json.qlfen",
             MigrationJson(kId, RecordTlsSql(GetParam()),
                           "DROP TABLE IF EXISTS tls_seen"));
  ASSERT_EQ(Run(With(Target(), {"create"}), password).exit_code, 0);
  ASSERT_EQ(Run(With(Target(), {"up"}), password).exit_code, 0);
  Result<std::unique_ptr<Connection>> probe = db_->Connect();
  ASSERT_TRUE(probe.ok()) << probe.status().message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE((*probe)->Execute("DROP TABLE IF EXISTS tls_seen").ok());
    RemoveConfigFile();
    if (!c.conf.empty()) WriteConfigFile(c.conf);
    // redo: down drops what the last run recorded, up records this session.
    RunOutput r = Run(With(c.args, {"redo"}), With(password, c.env));
    const bool connects = c.outcome == "tls" || c.outcome == "plain";
    if (r.exit_code != (connects ? 0 : 1)) {
      ADD_FAILURE() << "exit status " << r.exit_code << "\n" << r.out << r.err;
    } else if (connects) {
      EXPECT_EQ(db_->Column("SELECT seen FROM tls_seen"),
                std::vector<std::string>{c.outcome});
    } else {
      // One [ERROR] line, saying why; nothing ran.
      EXPECT_EQ(Count(r.out, ErrorStart("")), 1u) << r.out;
      EXPECT_NE(r.out.find(c.outcome), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Migrated"), std::string::npos) << r.out;
    }
  }
}

// A server in the middle that offers no TLS and asks for the password in
// clear text: every way of asking for a mode that requires TLS stops the
// run at the server's greeting with one [ERROR] line naming the mode, and
// the stand-in never sees a login. Without a mode the password does reach
// it, which shows it is believed.
TEST(ConnectTlsFirstE2eTest, NoPasswordToAMySqlServerWithoutTls) {
  const std::string password = "stand-in-s3cret";
  TempDir dir;
  TempDir home;
  dir.Write("ca.pem", "never read: no TLS is set up");
  struct Case {
    std::string name;
    Argv flags = {};            // after the flags naming the stand-in
    std::string variable = "";  // NAME=VALUE, "" for none
    // sslmode of a DATABASE_URL naming the stand-in, which then replaces
    // the flags naming it; "" for no URL
    std::string url_mode = "";
    std::string mode = "";  // "" for a run that logs in
  };
  const std::vector<Case> cases = {
      {.name = "no mode"},
      {.name = "require", .flags = {"-sslMode=require"}, .mode = "require"},
      {.name = "verify-ca with a CA file",
       .flags = {"-sslMode=verify-ca", "-sslRootCert=" + dir.File("ca.pem")},
       .mode = "verify-ca"},
      {.name = "verify-full",
       .flags = {"-sslMode=verify-full"},
       .mode = "verify-full"},
      {.name = "QUILLFEN_SSLMODE",
       .variable = "QUILLFEN_SSLMODE=require",
       .mode = "require"},
      {.name = "a URL's sslmode", .url_mode = "verify-ca", .mode = "verify-ca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTextServer fake(password);
    ASSERT_TRUE(fake.status().ok()) << fake.status().message();
    const std::string port = std::to_string(fake.port());
    RunOptions options;
    options.cwd = dir.path();
    options.env = kCleanEnvironment;
    options.env.push_back("HOME=" + home.path());
    options.env.push_back("QUILLFEN_PASSWORD=" + password);
    if (!c.variable.empty()) options.env.push_back(c.variable);
    Argv args = {"-dbType=mysql", "-h", "127.0.0.1", "-port=" + port, "-u",
                 "app",           "-d", "shop"};
    if (!c.url_mode.empty()) {
      args.clear();
      options.env.push_back("DATABASE_URL=mysql://app@127.0.0.1:" + port +
                            "/shop?sslmode=" + c.url_mode);
    }
    RunOutput r = RunQuillfen(With(With(args, c.flags), {"status"}), options);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find(password), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
    const ClearTextServer::Seen seen = fake.seen();
    if (c.mode.empty()) {
      EXPECT_TRUE(seen.password_arrived);
      continue;
    }
    EXPECT_EQ(seen.logins, 0);
    EXPECT_FALSE(seen.password_arrived);
    EXPECT_EQ(Count(r.out, ErrorStart("")), 1u) << r.out;
    EXPECT_NE(r.out.find(Error("ERROR 2026 (HY000): the server does not offer "
                               "TLS; nothing was sent to it (no user name, no "
                               "password) (-sslMode=" +
                               c.mode + ")")),
              std::string::npos)
        << r.out;
  }
}

// Password sources, first found wins: -p, the URL's, QUILLFEN_PASSWORD,
// QUILLFEN_DBPASSWORD, DbPassword in the configuration file, and then what
// the client side reads: PGPASSWORD and ~/.pgpass (libpq), MYSQL_PWD. For
// each source, a case where it is right and every source below it wrong
// (it is the one used), and one where it is wrong and every source below it
// right (a wrong password is not made up for by another source).
TEST_P(ConnectE2eTest, PasswordSourcesInTheirOrder) {
  ASSERT_EQ(Run(With(Target(), {"create"}),
                {"QUILLFEN_PASSWORD=" + server().password})
                .exit_code,
            0);
  // What the run is given: flags, variables, standard input.
  struct Given {
    Argv args;
    Env env;
    std::string typed;
  };
  struct Source {
    std::string name;
    std::function<void(const std::string& password, Given*)> give;
  };
  auto variable = [](std::string name) {
    return [name](const std::string& pw, Given* g) {
      g->env.push_back(name + "=" + pw);
    };
  };
  std::vector<Source> sources = {
      {"-p, typed on standard input",
       [](const std::string& pw, Given* g) {
         g->args.push_back("-p");
         g->typed = pw + "\n";
       }},
      {"the URL's, percent-escaped",
       [this](const std::string& pw, Given* g) {
         g->env.push_back("DATABASE_URL=" + Url("127.0.0.1", pw));
       }},
      {"QUILLFEN_PASSWORD", variable("QUILLFEN_PASSWORD")},
      {"QUILLFEN_DBPASSWORD", variable("QUILLFEN_DBPASSWORD")},
      {"DbPassword in quillfen.conf.json",
       [this](const std::string& pw, Given*) {
         WriteConfigFile("\"DbPassword\": \"" + pw + "\"");
       }},
      {ClientPasswordVariable(), variable(ClientPasswordVariable())},
  };
  if (postgres()) {
    sources.push_back(
        {"~/.pgpass", [this](const std::string& pw, Given*) {
           std::string escaped;
           for (char c : pw) {
             if (c == ':' || c == '\\') escaped += '\\';
             escaped += c;
           }
           home_.Write(".pgpass", "127.0.0.1:" + server().port + ":" +
                                      server().database + ":" + server().user +
                                      ":" + escaped + "\n");
           ASSERT_EQ(chmod(home_.File(".pgpass").c_str(), 0600), 0);
         }});
  }

  // Sources [0, first) give nothing, `first` gives `top`, the rest `rest`.
  auto run = [&](size_t first, const std::string& top,
                 const std::string& rest) {
    RemoveConfigFile();
    unlink(home_.File(".pgpass").c_str());
    Given g{Target(), {}, ""};
    for (size_t i = first; i < sources.size(); ++i) {
      sources[i].give(i == first ? top : rest, &g);
    }
    return Run(With(g.args, {"status"}), g.env, g.typed);
  };
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].name);
    RunOutput right = run(i, server().password, kWrong);
    EXPECT_EQ(right.exit_code, 0) << right.out << right.err;
    EXPECT_NE(right.out.find(Done()), std::string::npos) << right.out;
    RunOutput wrong = run(i, kWrong, server().password);
    EXPECT_EQ(wrong.exit_code, 1) << wrong.out << wrong.err;
    EXPECT_NE(wrong.err.find(LoginRefused()), std::string::npos) << wrong.err;
  }
  SCOPED_TRACE("no password anywhere");
  RunOutput none = run(sources.size(), "", "");
  EXPECT_EQ(none.exit_code, 1) << none.out << none.err;
  EXPECT_NE(none.err.find(postgres() ? "no password supplied"
                                     : "(using password: NO)"),
            std::string::npos)
      << none.err;
}

// A pipeline that names the database in its environment and nothing else:
// the connecting actions say once where the database came from, and work.
TEST_P(ConnectE2eTest, DatabaseFromTheEnvironmentAlone) {
  const std::string pw = server().password;
  struct Case {
    std::string name;
    Env env;
    std::string source;  // as the [INFO] line names it
  };
  const std::vector<Case> cases = {
      {"DATABASE_URL",
       {"DATABASE_URL=" + Url("127.0.0.1", pw)},
       "DATABASE_URL"},
      {"QUILLFEN_URL, before DATABASE_URL",
       {"QUILLFEN_URL=" +
            Url("127.0.0.1", pw, "", postgres() ? "postgresql" : "mariadb"),
        "DATABASE_URL=" + Url("127.0.0.1", kWrong)},
       "QUILLFEN_URL"},
      {"QUILLFEN_<SETTING>",
       {"QUILLFEN_DBTYPE=" + server().db_type, "QUILLFEN_DBHOSTNAME=127.0.0.1",
        "QUILLFEN_DBPORT=" + server().port,
        "QUILLFEN_DBUSERNAME=" + server().user,
        "QUILLFEN_DBNAME=" + server().database, "QUILLFEN_PASSWORD=" + pw},
       "QUILLFEN_DBHOSTNAME and QUILLFEN_DBNAME and QUILLFEN_DBTYPE"},
  };
  dir_.Write(kId + ".json.qlfen",
             MigrationJson(kId, "CREATE TABLE from_env (a INT)",
                           "DROP TABLE from_env"));
  ASSERT_EQ(
      Run(With(Target(), {"create"}), {"QUILLFEN_PASSWORD=" + pw}).exit_code,
      0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string note =
        Info("Connecting to the database set by " + c.source + ".");
    // What each action shows of the database: the history it read, the
    // migration it ran.
    for (auto [action, says] :
         {std::pair{"status", "pending"}, std::pair{"up", "Migrated UP."},
          std::pair{"status", "applied"},
          std::pair{"down", "Migrated DOWN."}}) {
      SCOPED_TRACE(action);
      RunOutput r = Run({action}, c.env);
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_EQ(r.out.substr(0, note.size()), note) << r.out;
      EXPECT_EQ(Count(r.out, "Connecting to the database"), 1u) << r.out;
      EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(Done()), std::string::npos) << r.out;
    }
    EXPECT_FALSE(db_->HasTable("from_env"));
  }
}

// URLs as applications write them, against the real servers: every part
// percent-decoded (host and database name too), PostgreSQL's parameters
// passed on to the session, its host lists and ?host=; MySQL's unknown
// parameters named once and left. A URL whose parameters cannot be used
// stops only the actions that connect, one with an unescaped password
// stops every action without showing any of it, and a flag that names
// another host keeps the URL's password from that host.
TEST_P(ConnectE2eTest, UrlsAsApplicationsWriteThem) {
  const bool pg = postgres();
  const int dead = FreeLoopbackPort();
  ASSERT_NE(dead, 0);
  const std::string user = PercentEscaped(server().user);
  const std::string password = PercentEscaped(server().password);
  const std::string name = EveryByteEscaped(server().database);
  auto url = [&](const std::string& server_part, const std::string& query) {
    return server().db_type + "://" + user + ":" + password + "@" +
           server_part + "/" + name + (query.empty() ? "" : "?" + query);
  };
  const std::string here = EveryByteEscaped("127.0.0.1") + ":" + server().port;
  struct Case {
    std::string name;
    std::string url;
    std::string seen;       // what the session recorded of itself
    std::string note = "";  // an [INFO] line after the target's
  };
  std::vector<Case> cases;
  if (pg) {
    cases = {
        {"libpq's parameters",
         url(here,
             "application_name=qf_probe&options=-c%20search_path%3D"
             "qf_path%2Cpublic&connect_timeout=5"),
         "qf_probe qf_path,public"},
        {"a host list, the first one down",
         url("127.0.0.1:" + std::to_string(dead) +
                 ",127.0.0.1:" + server().port,
             ""),
         "quillfen \"$user\", public"},
        {"?host= and ?port=",
         "postgres://" + user + ":" + password + "@/" + name +
             "?host=127.0.0.1&port=" + server().port,
         "quillfen \"$user\", public"},
    };
  } else {
    cases = {{"parameters read past", url(here, "pool=5&reconnect=true&pool=6"),
              server().database,
              "Ignoring the parameters pool and reconnect of DATABASE_URL: a "
              "MySQL/MariaDB URL takes only sslmode and sslrootcert."}};
  }
  const std::string seen_sql =
      pg ? "CREATE TABLE seen AS SELECT current_setting('application_name') "
           "|| ' ' || current_setting('search_path') AS s"
         : "CREATE TABLE seen AS SELECT DATABASE() AS s";
  dir_.Write(kId + ".json.qlfen",
             MigrationJson(kId, seen_sql, "DROP TABLE seen"));
  ASSERT_EQ(Run(With(Target(), {"create"}),
                {"QUILLFEN_PASSWORD=" + server().password})
                .exit_code,
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Env env = {"DATABASE_URL=" + c.url};
    RunOutput up = Run({"up"}, env);
    ASSERT_EQ(up.exit_code, 0) << up.out << up.err;
    EXPECT_EQ(up.out.find(Info("Connecting to the database set by "
                               "DATABASE_URL.") +
                          (c.note.empty() ? "" : Info(c.note))),
              0u)
        << up.out;
    EXPECT_EQ(db_->Column("SELECT s FROM seen"),
              std::vector<std::string>{c.seen});
    ASSERT_EQ(Run({"down"}, env).exit_code, 0);
  }

  // Parameters the database cannot take stop only what connects.
  const Env unusable = {"DATABASE_URL=" +
                        url(here, pg ? "pool=5" : "pool=%zz")};
  RunOutput added = Run({"add", "create_table", "later", "id:int"}, unusable);
  EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
  EXPECT_EQ(Run({"list", "dt", server().db_type}, unusable).exit_code, 0);
  RunOutput refused = Run({"status"}, unusable);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(ErrorStart("DATABASE_URL: invalid database URL")),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find(pg ? "\"pool\"" : "its parameters"),
            std::string::npos)
      << refused.err;

  // The test password "qf@pw/1:x" unescaped: no piece of it shows.
  const Env unescaped = {"DATABASE_URL=" + server().db_type + "://" +
                         server().user + ":" + server().password + "@" + here +
                         "/" + name};
  for (const char* action : {"add", "status"}) {
    SCOPED_TRACE(action);
    RunOutput r = Run({action, "create_table", "t", "id:int"}, unescaped);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("an \"@\" after the host"), std::string::npos)
        << r.err;
    for (const char* piece : {"pw/1", "1:x"}) {
      EXPECT_EQ((r.out + r.err).find(piece), std::string::npos) << r.err;
    }
  }

  // Another host: the URL's password is not sent there, the next source is.
  RunOutput elsewhere =
      Run({"-h", "localhost", "status"},
          {"DATABASE_URL=" + url(here, ""), "QUILLFEN_PASSWORD=" + kWrong});
  EXPECT_EQ(elsewhere.exit_code, 1);
  EXPECT_NE(elsewhere.out.find(Info("The password of DATABASE_URL is not "
                                    "used: -h sets another host than the "
                                    "URL's.")),
            std::string::npos)
      << elsewhere.out;
  if (pg) {
    EXPECT_NE(elsewhere.err.find(LoginRefused()), std::string::npos)
        << elsewhere.err;
  }
}

// A run started before its server is up waits, says so once, and goes on
// once the server accepts; the same server offers no TLS, so a mode that
// requires it fails there at once while prefer falls back to a plain
// connection.
TEST_P(ConnectE2eTest, WaitsForAServerThatComesUpLater) {
  QF_REQUIRE_SERVER(test_server, GetParam());
  QF_REQUIRE_TLS_FILES(tls);
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The extra server has the test servers' user, password and database.
  const Argv target = {"-dbType=" + test_server.db_type,
                       "-h",
                       "127.0.0.1",
                       "-port=" + std::to_string(port),
                       "-u",
                       test_server.user,
                       "-d",
                       test_server.database};
  BackgroundRun waiting(With(target, {"-p", "-waitTimeout=60", "create"}),
                        dir_.path(), test_server.password + "\n");
  // Let it find nothing there first; the server then takes a second more.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ExtraServer extra(kScript, GetParam(), port);
  ASSERT_TRUE(extra.status().ok()) << extra.status().message();
  ASSERT_EQ(extra.settings().database, test_server.database);

  RunOutput r = waiting.Wait();
  ExpectNoPassword(r);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Enter DB Password : " +
                       Info("Waiting up to 60 seconds for " + DisplayName() +
                            " at " + address + "...") +
                       Done())
      << r.out;
  EXPECT_NE(r.err.find("Table Created Successfully."), std::string::npos);

  const Env password = {"QUILLFEN_PASSWORD=" + test_server.password};
  struct Case {
    std::string mode;
    std::string error;  // "" when the run connects
  };
  const std::vector<Case> cases = {
      {"disable", ""},
      {"prefer", ""},
      {"require", postgres() ? "server does not support SSL"
                             : "the server does not offer TLS; nothing was "
                               "sent to it (no user name, no password) "
                               "(-sslMode=require)"},
      {"verify-full", postgres() ? "server does not support SSL"
                                 : "the server does not offer TLS; nothing "
                                   "was sent to it (no user name, no "
                                   "password) (-sslMode=verify-full)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Clock::time_point start = Clock::now();
    RunOutput run =
        Run(With(target, {"-sslMode=" + c.mode, "-sslRootCert=" + tls.ca,
                          "-waitTimeout=30", "wait"}),
            password);
    EXPECT_LT(SecondsSince(start), 10);
    if (c.error.empty()) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_EQ(run.out, Done());
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_EQ(run.out.find("Waiting up to"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(ErrorStart("")), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(c.error), std::string::npos) << run.out;
    }
  }
}

TEST_P(ConnectE2eTest, GivesUpWaitingAfterTheWaitTimeout) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string what =
      DisplayName() + " at 127.0.0.1:" + std::to_string(port);
  const Clock::time_point start = Clock::now();
  RunOutput r = Run(With(Target("127.0.0.1", std::to_string(port)),
                         {"-waitTimeout=2", "status"}),
                    {"QUILLFEN_PASSWORD=" + server().password});
  const double seconds = SecondsSince(start);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_GE(seconds, 2);
  EXPECT_LT(seconds, 5);
  const std::string waiting =
      Info("Waiting up to 2 seconds for " + what + "...");
  EXPECT_EQ(r.out.substr(0, waiting.size()), waiting) << r.out;
  EXPECT_EQ(Count(r.out, "Waiting up to"), 1u) << r.out;
  EXPECT_NE(r.out.find(ErrorStart("Gave up after 2 seconds waiting for " +
                                  what + ": ")),
            std::string::npos)
      << r.out;
}

// With a server that answers, waiting cannot help: a refused login, an
// unknown database and a certificate for another host fail at once, and
// "wait" itself returns as soon as the server accepts.
TEST_P(ConnectE2eTest, WaitingEndsAtOnceWhenTheServerAnswers) {
  QF_REQUIRE_TLS_FILES(tls);
  struct Case {
    std::string name;
    Argv args;
    std::string password;
    int exit_code;
    std::string says;  // in the output
  };
  const std::vector<Case> cases = {
      {"the server accepts", Target(), server().password, 0, Done()},
      {"a wrong password", Target(), kWrong, 1, LoginRefused()},
      {"an unknown database",
       {"-dbType=" + server().db_type, "-h", server().host,
        "-port=" + server().port, "-u", server().user, "-d", "no_such_db"},
       server().password,
       1,
       postgres() ? "database \"no_such_db\" does not exist"
                  : "Unknown database 'no_such_db'"},
      {"a certificate for another host",
       With(Target("localhost"),
            {"-sslMode=verify-full", "-sslRootCert=" + tls.ca}),
       server().password, 1, ErrorStart("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    RunOutput r = Run(With(c.args, {"-waitTimeout=30", "wait"}),
                      {"QUILLFEN_PASSWORD=" + c.password});
    EXPECT_LT(SecondsSince(start), 10);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(r.out.find("Waiting up to"), std::string::npos) << r.out;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos)
        << r.out << r.err;
  }
}

TEST(ConnectE2eSqliteTest, WaitIsDoneAtOnceForSqlite) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  const Clock::time_point start = Clock::now();
  RunOutput r = RunQuillfen(
      {"-dbType=sqlite3", "-d", "app.db", "-waitTimeout=30", "wait"}, options);
  EXPECT_LT(SecondsSince(start), 5);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, Done());
}

// Several PostgreSQL servers are tried in turn, and the actions that write
// take only one that accepts writes: a read-only one (here a database whose
// transactions are read-only, as on a standby) is refused at once, or
// waited for, while status reads from it.
TEST_P(ConnectE2eTest, ServerListsAndReadOnlyServers) {
  if (!postgres()) GTEST_SKIP() << "lists and standbys are PostgreSQL's";
  const int dead = FreeLoopbackPort();
  ASSERT_NE(dead, 0);
  const Env password = {"QUILLFEN_PASSWORD=" + server().password};
  RunOutput listed =
      Run(With(Target("127.0.0.1,127.0.0.1",
                      std::to_string(dead) + "," + server().port),
               {"create"}),
          password);
  EXPECT_EQ(listed.exit_code, 0) << listed.out << listed.err;
  EXPECT_EQ(Recorded(), Versions{});

  Result<std::unique_ptr<Connection>> c = db_->Connect();
  ASSERT_TRUE(c.ok()) << c.status().message();
  ASSERT_TRUE((*c)->Execute("ALTER DATABASE " + server().database +
                            " SET default_transaction_read_only = on")
                  .ok());
  dir_.Write("1.json.qlfen", e2e::MigrationJson("1", "CREATE TABLE t1 (a INT)",
                                                "DROP TABLE t1"));
  const std::string refused =
      ErrorStart("read-only standby: connect to the primary (");
  for (const char* action : {"up", "down", "redo", "create"}) {
    SCOPED_TRACE(action);
    RunOutput r = Run(With(Target(), {action}), password);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("RUNNING"), std::string::npos) << r.out;
  }
  RunOutput rehearsal = Run(With(Target(), {"-rehearse", "up"}), password);
  EXPECT_NE(rehearsal.out.find(refused), std::string::npos) << rehearsal.out;
  RunOutput waited = Run(With(Target(), {"-waitTimeout=1", "up"}), password);
  EXPECT_NE(waited.out.find(ErrorStart("Gave up after 1 second waiting for "
                                       "PostgreSQL at 127.0.0.1:" +
                                       server().port +
                                       ": read-only standby: connect to the "
                                       "primary (")),
            std::string::npos)
      << waited.out;
  for (const char* read : {"status", "-dryRun up"}) {
    SCOPED_TRACE(read);
    Argv args = Target();
    std::string words = read;
    for (std::size_t at; (at = words.find(' ')) != std::string::npos;
         words.erase(0, at + 1)) {
      args.push_back(words.substr(0, at));
    }
    args.push_back(words);
    RunOutput r = Run(args, password);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  EXPECT_EQ(Recorded(), Versions{});
}

}  // namespace
}  // namespace quillfen::e2e
