// End-to-end runs of the previews that need no server: "show", and the
// refusals of -dryRun, -rehearse and -singleTransaction, which come before
// any connection (the host below accepts none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/binary_runner.h"
#include "testing/temp_dir.h"

namespace quillfen {
namespace {

using testing::RunOptions;
using testing::RunOutput;
using testing::RunQuillfen;

std::string Error(const std::string& text) {
  return "\x1b[97m[\x1b[31mERROR\x1b[97m] " + text + "\x1b[0m\n";
}

class PreviewE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("1.json.qlfen", R"j({"id": "1",
      "up": {"createTable": [{"tableName": "users", "columns": [
        {"fieldname": "id", "datatype": "int"},
        {"fieldname": "name", "datatype": "varchar(20)"}]}]},
      "down": {"dropTable": [{"tableName": "users"}]}})j");
    dir_.Write("2.json.qlfen", R"({"id": "2",
      "up": {"sql": "UPDATE users SET name = 'x';"}, "down": {}})");
  }
  // Flags for a database type on a host that is never reached.
  RunOutput Run(const std::string& db_type,
                const std::vector<std::string>& action) {
    std::vector<std::string> args = {"-dbType=" + db_type,
                                     "-h",
                                     "192.0.2.1",
                                     "-u",
                                     "nobody",
                                     "-d",
                                     "nowhere"};
    args.insert(args.end(), action.begin(), action.end());
    RunOptions options;
    options.cwd = dir_.path();
    options.one_stream = true;  // errors go to either stream
    return RunQuillfen(args, options);
  }
  testing::TempDir dir_;
};

TEST_F(PreviewE2eTest, ShowPrintsEachDatabasesStatementsWithoutOne) {
  struct Case {
    const char* db_type;
    const char* create;
    const char* drop;
  } cases[] = {
      {"mysql", "CREATE TABLE `users` (`id` INTEGER,`name` VARCHAR(20));",
       "DROP TABLE `users`;"},
      {"postgres", R"(CREATE TABLE "users" ("id" INT,"name" VARCHAR(20));)",
       R"(DROP TABLE "users";)"},
      {"sqlite3", R"(CREATE TABLE "users" ("id" INT,"name" TEXT(20));)",
       R"(DROP TABLE "users";)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db_type);
    // Versions as up takes them, in any order: shown ascending.
    RunOutput r = Run(c.db_type, {"show", "2.json.qlfen,", "1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string("-- ./1.json.qlfen\n-- up\n") + c.create +
                         "\n-- down\n" + c.drop +
                         "\n\n-- ./2.json.qlfen\n-- up\n"
                         "UPDATE users SET name = 'x';\n-- down\n"
                         "-- (nothing)\n");
  }
}

TEST_F(PreviewE2eTest, ShowRefusesMissingAndInvalidVersions) {
  dir_.Write("3.json.qlfen", R"({"id": "3x"})");
  struct Case {
    std::vector<std::string> action;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"sh", "1", "9"}, 1, Error("coudn't able to read file: ./9.json.qlfen")},
      {{"show"},
       2,
       Error("show needs the versions of the migrations to show (as up "
             "takes them).")},
  };
  for (const Case& c : cases) {
    RunOutput r = Run("postgres", c.action);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.action.back();
    // Nothing is shown of the files that exist.
    EXPECT_EQ(r.out, c.err);
  }
  RunOutput invalid = Run("sqlite3", {"show", "1", "3"});
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_TRUE(invalid.out.starts_with(
      Error("Invalid migration file ./3.json.qlfen: ID \"3x\" is not a "
            "valid version")
          .substr(0, 60)))
      << invalid.out;
}

// Each refusal is wrong usage (exit 2), said before connecting anywhere.
TEST_F(PreviewE2eTest, PassShapesThatCannotWorkAreRefused) {
  struct Case {
    const char* db_type;
    std::vector<std::string> action;
    std::string reason;
  } cases[] = {
      {"mysql",
       {"-rehearse", "up"},
       "-rehearse needs a database that rolls schema changes back: MySQL "
       "commits each of them at once."},
      {"mysql",
       {"-singleTransaction", "redo"},
       "-singleTransaction needs a database that rolls schema changes "
       "back: MySQL commits each of them at once."},
      {"postgres",
       {"-dryRun", "-rehearse", "up"},
       "-dryRun and -rehearse do not go together: a dry run sends nothing "
       "that a rehearsal could run."},
      {"sqlite3",
       {"-rehearse", "-noTransaction", "down"},
       "-rehearse and -noTransaction do not go together: it runs every "
       "migration inside one transaction."},
      {"postgres",
       {"-singleTransaction", "-noTransaction", "up"},
       "-singleTransaction and -noTransaction do not go together: it runs "
       "every migration inside one transaction."},
      {"postgres",
       {"-rehearse", "-singleTransaction", "up"},
       "-rehearse and -singleTransaction do not go together: a rehearsal "
       "rolls back what a single transaction commits."},
      {"postgres",
       {"-dryRun", "create"},
       "-dryRun applies to up, down and redo; create would run for real."},
      {"sqlite3",
       {"-rehearse", "add", "drop_table", "users"},
       "-rehearse applies to up, down and redo; add would run for real."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    RunOutput r = Run(c.db_type, c.action);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.out.starts_with(Error(c.reason))) << r.out;
  }
  // Read-only actions do not mind the flags (a pipeline may set them for
  // every step).
  RunOutput show = Run("mysql", {"-dryRun", "-rehearse", "show", "1"});
  EXPECT_EQ(show.exit_code, 0) << show.out;
}

}  // namespace
}  // namespace quillfen
