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
    EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
    // The password prompt too goes to standard error.
    EXPECT_EQ(r.err, Prompt());
    EXPECT_TRUE(Json::accept(r.out)) << r.out;
    return Json::parse(r.out, nullptr, false);
  }
  static Json Entry(const std::string& id, const std::string& state) {
    return {{"version", id},
            {"file", state == "missing_file" ? Json(nullptr)
                                             : Json("./" + id + ".json.qlfen")},
            {"state", state}};
  }
  Json Expected(bool exists, const Json& applied, const Json& pending,
                const Json& missing) const {
    return {{"database_type", db_->settings().db_type},
            {"history_table", exists ? "schema_migrations" : "not_yet"},
            {"history_table_exists", exists},
            {"applied", applied},
            {"pending", pending},
            {"missing_file", missing},
            {"counts",
             {{"applied", applied.size()},
              {"pending", pending.size()},
              {"missing_file", missing.size()}}}};
  }
};

TEST_P(StatusJsonE2eTest, OneObjectAndNothingElse) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("2");
  Add("3");
  ASSERT_EQ(Quillfen({"up", "1", "2"}).exit_code, 0);
  std::filesystem::remove(dir_.File("2.json.qlfen"));

  const Json expected = Expected(true, Json::array({Entry("1", "applied")}),
                                 Json::array({Entry("3", "pending")}),
                                 Json::array({Entry("2", "missing_file")}));
  EXPECT_EQ(Status({"--json"}, 0), expected);
  EXPECT_EQ(Status({"--exit-code", "--json"}, 3), expected);

  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  Json done = Status({"--json", "--exit-code"}, 0);
  EXPECT_EQ(done["pending"], Json::array());
  EXPECT_EQ(done["counts"]["applied"], 2);

  // A history table that does not exist: every file pending, said only by
  // the object.
  RunOutput r = Quillfen({"-migTableName=not_yet", "status", "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(Json::accept(r.out)) << r.out;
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
