// "status --json" through the built binary on every database: standard
// output holds one JSON object and nothing else, read here by a JSON
// library.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

using Json = nlohmann::json;

// Each helper builds or checks a piece of the report: Add writes a migration file, Status runs the
// binary and parses its output, and Entry and Expected build the object to compare with. Whole
// objects are compared, so an extra, missing or renamed key fails the test as surely as a wrong
// value.
class StatusJsonE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id) {
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (a INT)",
                             "DROP TABLE t" + id));
  }
  // Runs status with `words` and reads its standard output as JSON.
  Json Status(const std::vector<std::string>& words, int exit_code) {
    std::vector<std::string> action{"status"};
    action.insert(action.end(), words.begin(), words.end());
    RunOutput r = Quillfen(action);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method returns Json.
    EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
    // The password prompt too goes to standard error.
    EXPECT_EQ(r.err, Prompt());
    // accept takes the whole text, so a log line before or after the object fails here.
    EXPECT_TRUE(Json::accept(r.out)) << r.out;
    // With exceptions off, bad text gives a discarded value instead of throwing.
    return Json::parse(r.out, nullptr, false);
  }
  static Json Entry(const std::string& id, const std::string& state) {
    // Every inner list is a pair starting with a string, which makes the library build an object,
    // not an array.
    return {{"version", id},
            {"file", state == "missing_file" ? Json(nullptr)
                                             : Json("./" + id + ".json.qlfen")},
            {"state", state}};
  }
  static size_t Count(const Json& entries, const std::string& state) {
    size_t n = 0;
    // The const operator[] does not insert, so each entry must already have a "state" key.
    for (const Json& e : entries) n += e["state"] == state;
    return n;
  }
  Json Expected(bool exists, const Json& applied, const Json& pending,
                const Json& missing) const {
    // The last three counts are subsets: a modified entry stays in "applied" and counts in both,
    // so one edited file out of two gives applied 2, modified 1.
    return {
        {"database_type", db_->settings().db_type},
        {"history_table", exists ? "schema_migrations" : "not_yet"},
        {"history_table_exists", exists},
        {"checksum_table",
         exists ? "schema_migrations_checksums" : "not_yet_checksums"},
        {"checksum_table_exists", exists},
        {"applied", applied},
        {"pending", pending},
        {"missing_file", missing},
        {"counts",
         {{"applied", applied.size()},
          {"pending", pending.size()},
          {"missing_file", missing.size()},
          {"modified", Count(applied, "modified")},
          {"applied_unverified", Count(applied, "applied_unverified")},
          {"pending_out_of_order", Count(pending, "pending_out_of_order")}}}};
  }
};

TEST_P(StatusJsonE2eTest, OneObjectAndNothingElse) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("2");
  Add("3");
  ASSERT_EQ(Quillfen({"up", "1", "2"}).exit_code, 0);
  // Removed only after up has recorded version 2, which leaves a history row without a file.
  std::filesystem::remove(dir_.File("2.json.qlfen"));

  const Json expected = Expected(true, Json::array({Entry("1", "applied")}),
                                 Json::array({Entry("3", "pending")}),
                                 Json::array({Entry("2", "missing_file")}));
  EXPECT_EQ(Status({"--json"}, 0), expected);
  // Same report, but the pending version 3 now turns the exit code from 0 into 3.
  EXPECT_EQ(Status({"--exit-code", "--json"}, 3), expected);

  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  // Version 2 still has no file, yet the code is 0: a missing file alone does not raise it.
  Json done = Status({"--json", "--exit-code"}, 0);
  EXPECT_EQ(done["pending"], Json::array());
  // Versions 1 and 3; version 2 counts under missing_file.
  EXPECT_EQ(done["counts"]["applied"], 2);

  // An applied file edited: modified, and --exit-code gives 4.
  dir_.Write("3.json.qlfen",
             MigrationJson("3", "CREATE TABLE t3 (b INT)", "DROP TABLE t3"));
  Json edited = Status({"--json", "--exit-code"}, 4);
  // Index 1 is version 3, since version 2 is not in this array.
  EXPECT_EQ(edited["applied"][1], Entry("3", "modified"));
  EXPECT_EQ(edited["counts"]["modified"], 1);

  // A history table that does not exist: every file pending, said only by
  // the object.
  RunOutput r = Quillfen({"-migTableName=not_yet", "status", "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // This parse call throws on bad text, so stop first.
  ASSERT_TRUE(Json::accept(r.out)) << r.out;
  // Version 2 appears in no list, having neither a file nor a row here, and the edited version 3
  // is plain pending.
  EXPECT_EQ(
      Json::parse(r.out),
      Expected(false, Json::array(),
               Json::array({Entry("1", "pending"), Entry("3", "pending")}),
               Json::array()));
}

INSTANTIATE_TEST_SUITE_P(AllDatabases, StatusJsonE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

}  // namespace
}  // namespace quillfen::e2e
