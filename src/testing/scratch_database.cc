/*
 * Gives a test its own database: a file path in a temp dir for SQLite, or a database created over
 * a separate admin connection for MariaDB and PostgreSQL. The constructor records the outcome in
 * status_, which decides whether Connect may be used and whether the destructor has something to
 * drop. The schema probes each build a catalogue query for the server's dialect and hand it to
 * Column, which runs it on the one connection that Probe opens on first use and keeps.
 */
#include "testing/scratch_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace quillfen::testing {
namespace {

// A SQL text literal of `value`: single quotes doubled (and, for MariaDB,
// backslashes too, which it treats as escapes inside literals).
std::string Literal(Server server, const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    // The extra character goes in before the character itself, so the two form a pair: it's
    // becomes 'it''s', and a\b becomes 'a\\b' on MariaDB but stays 'a\b' elsewhere.
    if (c == '\'') out += '\'';
    if (c == '\\' && server == Server::kMariaDb) out += '\\';
    out += c;
  }
  return out + "'";
}

// Adds the quotes but escapes nothing inside, so the name must hold no quote character; those from
// UniqueName have only letters, digits and underscores.
std::string QuotedName(Server server, const std::string& name) {
  return server == Server::kMariaDb ? "`" + name + "`" : "\"" + name + "\"";
}

std::string UniqueName() {
  std::random_device rd;
  char buf[64];
  // Process 4242 drawing 0x1f gives qf_scratch_4242_0000001f. The process id keeps concurrent test
  // processes apart, the random part several databases of one process. Even a 20-character id
  // makes only 11 + 20 + 1 + 8 = 40 characters, which fits the buffer.
  std::snprintf(buf, sizeof buf, "qf_scratch_%ld_%08x",
                static_cast<long>(getpid()), static_cast<unsigned>(rd()));
  return buf;
}

ConnectParams ParamsOf(const ServerSettings& s, bool read_only) {
  ConnectParams p;
  p.read_only = read_only;
  p.host = s.host;
  p.port = s.port;
  p.user = s.user;
  p.password = s.password.c_str();
  p.database = s.database;
  return p;
}

}  // namespace

Result<std::unique_ptr<Connection>> ConnectTo(const ServerSettings& s,
                                              bool read_only) {
  switch (s.server) {
    case Server::kSqlite:
      return OpenSqlite(ParamsOf(s, read_only));
    case Server::kMariaDb:
      return OpenMariaDb(ParamsOf(s, read_only));
    case Server::kPostgres:
      return OpenPostgres(ParamsOf(s, read_only));
  }
  // Reached only when s.server holds a value outside the enumerators.
  return Status::Runtime("unknown server");
}

ScratchDatabase::ScratchDatabase(const ServerSettings& server)
    : settings_(server), admin_database_(server.database) {
  if (server.server == Server::kSqlite) {
    dir_ = std::make_unique<TempDir>();
    settings_.database = dir_->File("scratch.sqlite3");
    return;
  }
  // The new database does not exist yet, so the connection goes to the one the settings name.
  Result<std::unique_ptr<Connection>> admin = ConnectTo(server);
  if (!admin.ok()) {
    status_ = admin.status();
    return;
  }
  std::string name = UniqueName();
  status_ = (*admin)
                ->Execute("CREATE DATABASE " + QuotedName(server.server, name))
                .status;
  // Switched only on success: after a failed CREATE, settings_.database still names the admin
  // database, which is why Connect and the destructor check status_ first.
  if (status_.ok()) settings_.database = name;
}

ScratchDatabase::~ScratchDatabase() {
  // The probe is a session on the database about to be dropped, so it is closed first.
  probe_.reset();
  // Without the status_ check, a failed creation would lead to dropping the admin database here.
  // SQLite's file goes with dir_.
  if (settings_.server == Server::kSqlite || !status_.ok()) return;
  // PostgreSQL cannot drop the database a session is connected to, so the drop runs from the admin
  // database.
  ServerSettings admin_settings = settings_;
  admin_settings.database = admin_database_;
  Result<std::unique_ptr<Connection>> admin = ConnectTo(admin_settings);
  if (!admin.ok()) {
    ADD_FAILURE() << "scratch database " << settings_.database
                  << " not dropped: " << admin.status().message();
    return;
  }
  std::string drop = "DROP DATABASE IF EXISTS " +
                     QuotedName(settings_.server, settings_.database);
  Status s = (*admin)
                 ->Execute(settings_.server == Server::kPostgres
                               ? drop + " WITH (FORCE)"
                               : drop)
                 .status;
  // Servers before PostgreSQL 13 know no FORCE.
  if (!s.ok() && settings_.server == Server::kPostgres)
    s = (*admin)->Execute(drop).status;
  // Looks at the last attempt: on PostgreSQL the plain DROP replaces the result of the forced one.
  if (!s.ok()) {
    ADD_FAILURE() << "scratch database " << settings_.database
                  << " not dropped: " << s.message();
  }
}

Secret ScratchDatabase::password() const {
  return Secret(std::string(settings_.password));
}

Config ScratchDatabase::config() const {
  Config c;
  c.DbHostname = settings_.host;
  c.DbName = settings_.database;
  c.DbPort = settings_.port;
  c.DbType = settings_.db_type;
  c.DbUsername = settings_.user;
  c.IndexPrefix = "idx";
  c.MigrationDirectory = "./";
  c.MigrationFileExtension = "qlfen";
  c.MigrationOutputFormat = "json";
  c.MigrationTableName = "schema_migrations";
  return c;
}

Result<std::unique_ptr<Connection>> ScratchDatabase::Connect() const {
  if (!status_.ok()) return status_;
  return ConnectTo(settings_);
}

// The object keeps ownership of the returned connection. A failed attempt is not remembered, so
// the next probe tries again and adds another test failure.
Connection* ScratchDatabase::Probe() {
  if (probe_ == nullptr) {
    Result<std::unique_ptr<Connection>> c = Connect();
    if (!c.ok()) {
      ADD_FAILURE() << "probe connection: " << c.status().message();
      return nullptr;
    }
    probe_ = std::move(*c);
  }
  return probe_.get();
}

std::vector<std::string> ScratchDatabase::Column(const std::string& sql) {
  Connection* c = Probe();
  if (c == nullptr) return {};
  Result<std::vector<std::string>> rows = c->QueryColumn(sql);
  if (!rows.ok()) {
    ADD_FAILURE() << sql << ": " << rows.status().message();
    return {};
  }
  return *rows;
}

bool ScratchDatabase::HasTable(const std::string& table) {
  const Server s = settings_.server;
  if (s == Server::kSqlite) {
    return !Column(
                "SELECT name FROM sqlite_master WHERE type='table' AND "
                "name=" +
                Literal(s, table))
                .empty();
  }
  // Spliced in as a call, not a literal: in MariaDB a schema is the database itself, while
  // PostgreSQL has schemas inside the database.
  std::string schema =
      s == Server::kMariaDb ? "DATABASE()" : "current_schema()";
  return !Column(
              "SELECT table_name FROM information_schema.tables WHERE "
              "table_schema=" +
              schema + " AND table_name=" + Literal(s, table))
              .empty();
}

bool ScratchDatabase::HasColumn(const std::string& table,
                                const std::string& column) {
  const Server s = settings_.server;
  if (s == Server::kSqlite) {
    return !Column("SELECT name FROM pragma_table_info(" + Literal(s, table) +
                   ") WHERE name=" + Literal(s, column))
                .empty();
  }
  std::string schema =
      s == Server::kMariaDb ? "DATABASE()" : "current_schema()";
  return !Column(
              "SELECT column_name FROM information_schema.columns WHERE "
              "table_schema=" +
              schema + " AND table_name=" + Literal(s, table) +
              " AND column_name=" + Literal(s, column))
              .empty();
}

bool ScratchDatabase::HasIndex(const std::string& index) {
  const Server s = settings_.server;
  switch (s) {
    case Server::kSqlite:
      return !Column(
                  "SELECT name FROM sqlite_master WHERE type='index' AND "
                  "name=" +
                  Literal(s, index))
                  .empty();
    // This view has one row per indexed column, so a two-column index gives two rows; only
    // emptiness matters here.
    case Server::kMariaDb:
      return !Column(
                  "SELECT index_name FROM information_schema.statistics "
                  "WHERE table_schema=DATABASE() AND index_name=" +
                  Literal(s, index))
                  .empty();
    case Server::kPostgres:
      return !Column(
                  "SELECT indexname FROM pg_indexes WHERE "
                  "schemaname=current_schema() AND indexname=" +
                  Literal(s, index))
                  .empty();
  }
  return false;
}

std::vector<std::string> ScratchDatabase::IndexColumns(
    const std::string& index) {
  const Server s = settings_.server;
  switch (s) {
    case Server::kSqlite:
      return Column("SELECT name FROM pragma_index_info(" + Literal(s, index) +
                    ") ORDER BY seqno");
    case Server::kMariaDb:
      return Column(
          "SELECT column_name FROM information_schema.statistics "
          "WHERE table_schema=DATABASE() AND index_name=" +
          Literal(s, index) + " ORDER BY seq_in_index");
    case Server::kPostgres:
      // indkey holds the table's column numbers in index order. For a table (a, b) indexed on (b,
      // a) it is 2 1; WITH ORDINALITY turns that into (2, 1) and (1, 2), and sorting by ord gives
      // b, a. An expression has number 0, which matches no pg_attribute row, so it is left out.
      return Column(
          "SELECT a.attname FROM pg_index i "
          "JOIN pg_class c ON c.oid = i.indexrelid "
          "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY "
          "AS k(attnum, ord) "
          "JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
          "a.attnum = k.attnum "
          "WHERE c.relnamespace = current_schema()::regnamespace AND "
          "c.relname = " +
          Literal(s, index) + " ORDER BY k.ord");
  }
  return {};
}

// The macro declares server and may return from SetUp by skipping or failing, leaving db_ null;
// GoogleTest then does not run the test body.
void ScratchDatabaseTest::SetUp() {
  QF_REQUIRE_SERVER(server, GetParam());
  db_ = std::make_unique<ScratchDatabase>(server);
  ASSERT_TRUE(db_->status().ok()) << db_->status().message();
}

}  // namespace quillfen::testing
