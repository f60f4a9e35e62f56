// The trace of a PostgreSQL rehearsal against lock modes and rewrites
// checked by hand for PostgreSQL 15: one migration per statement form,
// each on a table of its own, so that what each statement takes is its own
// alone; and the catalogs as they were afterwards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_e2e_support.h"

namespace quillfen {
namespace {

using testing::RunOptions;
using testing::RunOutput;
using testing::RunQuillfen;
using testing::Server;

struct Form {
  // The up section: stored SQL, or (starting with "{") records.
  std::string up;
  // The locks it takes: "table:mode", tables in name order, each strongest
  // first; the tables it rewrites, makes or drops ("+t" made, "-t" dropped).
  std::string taken;
  std::string changed = "";
};

// PostgreSQL 15's lock levels: ALTER TABLE takes ACCESS EXCLUSIVE for most
// subcommands, SHARE UPDATE EXCLUSIVE for VALIDATE CONSTRAINT and storage
// parameters, SHARE ROW EXCLUSIVE on both tables of a foreign key; CREATE
// INDEX takes SHARE; DML takes ROW EXCLUSIVE. A rewrite (a new relfilenode)
// comes with a volatile default, a serial or identity column, a type change
// that is not binary-coercible, SET UNLOGGED and TRUNCATE; a rewrite also
// shows the SHARE lock taken while the table is copied.
const Form kForms[] = {
    {"ALTER TABLE t1 ADD COLUMN x int", "t1:AccessExclusiveLock"},
    {"ALTER TABLE t2 ADD COLUMN x int DEFAULT 0", "t2:AccessExclusiveLock"},
    {"ALTER TABLE t3 ADD COLUMN x int NOT NULL DEFAULT 0",
     "t3:AccessExclusiveLock"},
    {"ALTER TABLE t4 ADD COLUMN x float8 DEFAULT random()",
     "t4:AccessExclusiveLock t4:ShareLock", "t4"},
    {"ALTER TABLE t5 ADD COLUMN x bigserial",
     "t5:AccessExclusiveLock t5:ShareLock t5:AccessShareLock", "t5"},
    {"ALTER TABLE t6 ADD COLUMN x int GENERATED ALWAYS AS IDENTITY",
     "t6:AccessExclusiveLock t6:ShareLock t6:AccessShareLock", "t6"},
    {"ALTER TABLE t7 ALTER COLUMN a TYPE bigint",
     "t7:AccessExclusiveLock t7:ShareLock", "t7"},
    {"ALTER TABLE t8 ALTER COLUMN b TYPE text", "t8:AccessExclusiveLock"},
    {"ALTER TABLE t9 ALTER COLUMN b TYPE varchar(200)",
     "t9:AccessExclusiveLock"},
    {"ALTER TABLE t10 ALTER COLUMN b SET NOT NULL", "t10:AccessExclusiveLock"},
    {"ALTER TABLE t11 ALTER COLUMN b DROP NOT NULL", "t11:AccessExclusiveLock"},
    {"ALTER TABLE t12 ALTER COLUMN a SET DEFAULT 7", "t12:AccessExclusiveLock"},
    {"CREATE INDEX i13 ON t13 (a)", "t13:ShareLock"},
    {"CREATE UNIQUE INDEX i14 ON t14 (a)", "t14:ShareLock"},
    {"ALTER TABLE t15 ADD CONSTRAINT c15 CHECK (a > 0)",
     "t15:AccessExclusiveLock"},
    {"ALTER TABLE t16 ADD CONSTRAINT c16 CHECK (a > 0) NOT VALID",
     "t16:AccessExclusiveLock"},
    {"ALTER TABLE t17 VALIDATE CONSTRAINT c17", "t17:ShareUpdateExclusiveLock"},
    {"ALTER TABLE t18 ADD CONSTRAINT f18 FOREIGN KEY (a) REFERENCES p18 (id)",
     "p18:ShareRowExclusiveLock p18:RowShareLock p18:AccessShareLock "
     "t18:ShareRowExclusiveLock t18:AccessShareLock"},
    {"ALTER TABLE t19 ADD CONSTRAINT f19 FOREIGN KEY (a) REFERENCES p19 (id) "
     "NOT VALID",
     "p19:ShareRowExclusiveLock p19:AccessShareLock t19:ShareRowExclusiveLock "
     "t19:AccessShareLock"},
    {"ALTER TABLE t20 ADD PRIMARY KEY (a)",
     "t20:AccessExclusiveLock t20:ShareLock"},
    {"ALTER TABLE t21 DROP COLUMN b", "t21:AccessExclusiveLock"},
    {"DROP TABLE t22", "t22:AccessExclusiveLock", "-t22"},
    {"ALTER TABLE t23 RENAME TO t23_renamed",
     "t23_renamed:AccessExclusiveLock"},
    {"ALTER TABLE t24 RENAME COLUMN b TO b2", "t24:AccessExclusiveLock"},
    {"UPDATE t25 SET a = a + 1", "t25:RowExclusiveLock"},
    {"DELETE FROM t26", "t26:RowExclusiveLock"},
    {"TRUNCATE t27", "t27:AccessExclusiveLock t27:ShareLock", "t27"},
    {"CREATE TABLE t28 (a int)", "t28:AccessExclusiveLock", "+t28"},
    {"ALTER TABLE t29 SET (fillfactor = 70)", "t29:ShareUpdateExclusiveLock"},
    {"ALTER TABLE t30 SET UNLOGGED", "t30:AccessExclusiveLock t30:ShareLock",
     "t30"},
    {"ALTER TABLE t31 ADD CONSTRAINT u31 UNIQUE (a)",
     "t31:AccessExclusiveLock t31:ShareLock"},
    {"CREATE VIEW v32 AS SELECT a FROM t32",
     "t32:AccessShareLock v32:AccessExclusiveLock", "+v32"},
    // The statements quillfen generates from records.
    {R"({"addColumn": [{"tableName": "t33", "columns": [{"fieldname": "x", "datatype": "int"}]}]})",
     "t33:AccessExclusiveLock"},
    {R"({"addIndex": [{"tableName": "t34", "columns": [{"fieldname": "a"}]}]})",
     "t34:ShareLock"},
    {R"({"renameTable": [{"oldTableName": "t35", "newTableName": "t35_new"}]})",
     "t35_new:AccessExclusiveLock"},
    {R"({"createTable": [{"tableName": "t36", "columns": [{"fieldname": "id", "datatype": "int"}]}]})",
     "t36:AccessExclusiveLock", "+t36"},
};

std::string Up(const std::string& up) {
  return up.starts_with("{") ? up : R"({"sql": ")" + up + R"("})";
}

// Tables, columns with types and nullness, constraints, indexes and
// relation files of the public schema.
constexpr char kCatalog[] =
    "SELECT c.relname || ' ' || CAST(c.relkind AS text) || ' ' || "
    "c.relfilenode || ' ' || "
    "COALESCE((SELECT string_agg(a.attname || ':' || format_type(a.atttypid, "
    "a.atttypmod) || ':' || a.attnotnull, ',' ORDER BY a.attnum) FROM "
    "pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT "
    "a.attisdropped), '') || ' ' || (SELECT count(*) FROM pg_constraint k "
    "WHERE k.conrelid = c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid "
    "= c.relnamespace WHERE n.nspname = 'public' ORDER BY 1";

TEST(TraceE2eTest, LocksAndRewritesOfEachStatementFormAsVerified) {
  QF_SCRATCH_DATABASE(db, Server::kPostgres);
  std::string setup;
  for (size_t i = 1; i <= std::size(kForms); ++i) {
    const std::string t = "t" + std::to_string(i);
    setup += "CREATE TABLE " + t +
             " (a int, b varchar(100) NOT NULL DEFAULT 'x'); INSERT INTO " + t +
             " (a) SELECT g FROM generate_series(1, 20) g; ";
  }
  setup +=
      "DROP TABLE t28; DROP TABLE t36; "
      "ALTER TABLE t10 ALTER COLUMN b DROP NOT NULL; "
      "ALTER TABLE t17 ADD CONSTRAINT c17 CHECK (a > 0) NOT VALID; "
      "CREATE TABLE p18 (id int PRIMARY KEY); CREATE TABLE p19 (id int "
      "PRIMARY KEY); INSERT INTO p18 SELECT generate_series(1, 20); INSERT "
      "INTO p19 SELECT generate_series(1, 20); ANALYZE";
  {
    Result<std::unique_ptr<Connection>> c = db.Connect();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((*c)->Execute(setup).ok());
  }
  testing::TempDir dir;
  for (size_t i = 0; i < std::size(kForms); ++i) {
    const std::string v = std::to_string(100 + i);
    dir.Write(v + ".json.qlfen", R"({"id": ")" + v + R"(", "up": )" +
                                     Up(kForms[i].up) + R"(, "down": {}})");
  }
  const testing::ServerSettings& s = db.settings();
  RunOptions options;
  options.cwd = dir.path();
  options.stdin_text = s.password + "\n";
  const std::vector<std::string> target = {"-color=never",
                                           "-dbType=postgres",
                                           "-h",
                                           s.host,
                                           "-port=" + s.port,
                                           "-u",
                                           s.user,
                                           "-d",
                                           s.database,
                                           "-p"};
  auto run = [&](std::vector<std::string> action) {
    std::vector<std::string> args = target;
    args.insert(args.end(), action.begin(), action.end());
    return RunQuillfen(args, options);
  };
  ASSERT_EQ(run({"create"}).exit_code, 0);
  const std::vector<std::string> before = db.Column(kCatalog);

  RunOutput r = run({"-rehearse", "-trace=trace.json", "up"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Printed after each migration, under its [SUCCESS] line.
  EXPECT_NE(r.out.find("[SUCCESS] ./103.json.qlfen Migrated UP.\n"
                       "Trace of 103:\n"
                       "  1. ALTER TABLE t4 ADD COLUMN x float8 DEFAULT "
                       "random()\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("; rewrote public.t4 (about 20 rows)\n"
                       "     locks taken: AccessExclusiveLock on public.t4, "
                       "ShareLock on public.t4\n"),
            std::string::npos)
      << r.out;

  const nlohmann::json trace = nlohmann::json::parse(dir.Read("trace.json"));
  ASSERT_EQ(trace.size(), std::size(kForms));
  for (size_t i = 0; i < std::size(kForms); ++i) {
    const nlohmann::json& t = trace[i];
    SCOPED_TRACE(t["statement"].get<std::string>());
    EXPECT_EQ(t["version"], std::to_string(100 + i));
    std::string taken;
    for (const nlohmann::json& l : t["locks"]) {
      if (!l["taken"].get<bool>()) continue;
      const std::string relation = l["relation"];
      EXPECT_TRUE(relation.starts_with("public."));
      taken += (taken.empty() ? "" : " ") + relation.substr(7) + ":" +
               l["mode"].get<std::string>();
    }
    EXPECT_EQ(taken, kForms[i].taken);
    std::string changed;
    bool rewritten = false;
    for (const nlohmann::json& table : t["tables"]) {
      const std::string name = table["relation"].get<std::string>().substr(7);
      if (table["created"].get<bool>()) changed += "+" + name;
      if (table["dropped"].get<bool>()) changed += "-" + name;
      if (table["rewritten"].get<bool>()) changed += name;
      rewritten |= table["rewritten"].get<bool>();
    }
    EXPECT_EQ(changed, kForms[i].changed);
    EXPECT_EQ(t["rewritten"].get<bool>(), rewritten);
    EXPECT_GE(t["ms"].get<double>(), 0.0);
    // Every table was analysed; one the statement made has no estimate.
    EXPECT_EQ(t["rows"].is_null(), kForms[i].changed.starts_with("+t"));
  }

  // Nothing was kept: the same catalogs, files included, and no history.
  EXPECT_EQ(db.Column(kCatalog), before);
  EXPECT_TRUE(db.Column("SELECT version FROM schema_migrations").empty());
}

}  // namespace
}  // namespace quillfen
