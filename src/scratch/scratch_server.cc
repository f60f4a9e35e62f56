#include "scratch/scratch_server.h"

#include <cstdio>
#include <random>

#include "schema/catalogue.h"
#include "session/selection.h"
#include "sql/quoting.h"

namespace quillfen {
namespace {

// 64 random bits: two runs at once, or a run and a database of the same
// name made by hand, do not meet.
std::string ScratchName() {
  std::random_device random;
  char name[40];
  std::snprintf(name, sizeof name, "quillfen_scratch_%08x%08x",
                static_cast<unsigned>(random()),
                static_cast<unsigned>(random()));
  return name;
}

// A character set or collation name as the catalogue gives it, safe to
// write bare.
bool PlainWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

ScratchDatabase::ScratchDatabase(ScratchServer& server, std::string name,
                                 std::unique_ptr<MigInterface> session)
    : server_(server), name_(std::move(name)), session_(std::move(session)) {}

ScratchDatabase::~ScratchDatabase() {
  session_.reset();  // PostgreSQL drops no database with a session on it
  if (server_.db_type() != DbType::kSQLite) server_.Drop(name_);
}

Result<Schema> ScratchDatabase::ReadSchema() {
  Connection* db = session_->CatalogueConnection();
  if (db == nullptr) return Status(ErrorKind::kDatabase, "not connected");
  return quillfen::ReadSchema(*db, server_.db_type(),
                              QuillfenTables(session_->writer()));
}

ScratchServer::ScratchServer(DbType db_type, Config config, Secret password,
                             const Catalogue& catalogue, Console& console)
    : db_type_(db_type),
      config_(std::move(config)),
      password_(std::move(password)),
      catalogue_(catalogue),
      console_(console) {}

ScratchServer::~ScratchServer() = default;

Result<std::unique_ptr<ScratchServer>> ScratchServer::Open(
    DbType db_type, Config config, Secret password, const Catalogue& catalogue,
    Console& console, const ConnectOptions& connect) {
  std::unique_ptr<ScratchServer> server(new ScratchServer(
      db_type, std::move(config), std::move(password), catalogue, console));
  if (!FactsOf(db_type).has_server) return server;
  console.Flush();  // connecting may take a while
  std::unique_ptr<MigInterface> host = NewDialect(db_type, catalogue, console);
  QF_RETURN_IF_ERROR(host->Init(server->config_, server->password_, connect));
  server->host_ = std::move(host);
  return server;
}

bool ScratchServer::InSchemas() const {
  return FactsOf(db_type_).run_schemas && !config_.Schema.empty();
}

Result<std::string> ScratchServer::CreateSchema() {
  std::string name = ScratchName();
  Status made = host_->CatalogueConnection()
                    ->Execute("CREATE SCHEMA " +
                              sql::Quoted(name, FactsOf(db_type_).quote))
                    .status;
  if (!made.ok()) {
    return Status(ErrorKind::kDatabase,
                  "Cannot create a scratch schema in the database (the user "
                  "needs the right to create schemas in it): " +
                      made.message());
  }
  created_.push_back(name);
  return name;
}

Result<std::unique_ptr<ScratchDatabase>> ScratchServer::Create() {
  Config config = config_;
  std::string name = ":memory:";
  if (InSchemas()) {
    QF_ASSIGN_OR_RETURN(std::string schema, CreateSchema());
    name = std::move(schema);
    config.Schema = name;
  } else if (db_type_ != DbType::kSQLite) {
    name = ScratchName();
    std::string create =
        "CREATE DATABASE " + sql::Quoted(name, FactsOf(db_type_).quote);
    Connection& host = *host_->CatalogueConnection();
    if (db_type_ == DbType::kMySQL) {
      // The target's character set and collation, which its tables default
      // to: the scratch tables must default to the same.
      QF_ASSIGN_OR_RETURN(
          std::vector<std::vector<std::string>> defaults,
          host.QueryRows(
              "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
              "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"));
      if (!defaults.empty() && (defaults)[0].size() == 2 &&
          PlainWord((defaults)[0][0]) && PlainWord((defaults)[0][1])) {
        create += " CHARACTER SET " + (defaults)[0][0] + " COLLATE " +
                  (defaults)[0][1];
      }
    }
    Status made = host.Execute(create).status;
    if (!made.ok()) {
      return Status(ErrorKind::kDatabase,
                    "Cannot create a scratch database on the server (the "
                    "user needs the right to create databases): " +
                        made.message());
    }
    created_.push_back(name);
  }
  if (!InSchemas()) config.DbName = name;
  std::unique_ptr<MigInterface> session =
      NewDialect(db_type_, catalogue_, quiet_);
  Status opened = session->Init(config, password_, ConnectOptions{});
  if (!opened.ok()) {
    if (db_type_ != DbType::kSQLite) Drop(name);
    return opened.WithPrefix(
        (InSchemas() ? "the scratch schema " : "the scratch database ") + name +
        ": ");
  }
  std::unique_ptr<ScratchDatabase> scratch(
      new ScratchDatabase(*this, std::move(name), std::move(session)));
  QF_RETURN_IF_ERROR(scratch->session().CreateMigrationTable());
  return scratch;
}

void ScratchServer::Drop(const std::string& name) {
  Connection* host = host_ == nullptr ? nullptr : host_->CatalogueConnection();
  if (host == nullptr) return;
  const std::string drop =
      "DROP DATABASE " + sql::Quoted(name, FactsOf(db_type_).quote);
  Status s;
  if (InSchemas()) {
    s = host->Execute("DROP SCHEMA " +
                      sql::Quoted(name, FactsOf(db_type_).quote) + " CASCADE")
            .status;
  } else if (db_type_ == DbType::kPostgres) {
    // A backend of the closed session may linger a moment; FORCE ends it.
    s = host->Execute(drop + " WITH (FORCE)").status;
    if (!s.ok()) s = host->Execute(drop).status;  // a server before 13
  } else {
    s = host->Execute(drop).status;
  }
  if (!s.ok()) {
    console_.PrintStatusErr(Label::kInfo,
                            std::string(InSchemas() ? "The scratch schema "
                                                    : "The scratch database ") +
                                name + " could not be dropped (" + s.message() +
                                "): drop it by hand.");
  }
}

}  // namespace quillfen
