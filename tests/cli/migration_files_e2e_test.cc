// What the built binary makes of migration files it cannot take at their
// word, on SQLite, MariaDB and PostgreSQL: keys a document does not define,
// a copied file whose name and id disagree, two files of one id, a recorded
// version whose file is gone; and that line ends leave a checksum alone.
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runner_e2e_support.h"

namespace quillfen::e2e {
namespace {

class MigrationFilesE2eTest : public DatabaseE2eTest {
 protected:
  void Add(const std::string& id) {
    dir_.Write(id + ".json.qlfen",
               MigrationJson(id, "CREATE TABLE t" + id + " (a INT)",
                             "DROP TABLE t" + id));
  }
  static std::string Path(const std::string& id) {
    return "./" + id + ".json.qlfen";
  }
  // Each action fails with exit status 1 and the [ERROR] line `error` on
  // standard output, before anything is changed.
  void ExpectEveryReaderRefuses(
      const std::vector<std::vector<std::string>>& actions,
      const std::string& error) {
    for (const std::vector<std::string>& action : actions) {
      SCOPED_TRACE(action.front() + " " + action.back());
      RunOutput r = Quillfen(action);
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_NE(r.out.find(Error(error)), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("RUNNING"), std::string::npos) << r.out;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(AllDatabases, MigrationFilesE2eTest,
                         ::quillfen::testing::AllServers(),
                         ::quillfen::testing::ServerParamName);

// The actions that read every migration file; `version` names one.
std::vector<std::vector<std::string>> Readers(const std::string& version) {
  return {
      {"up"},     {"-dryRun", "up"}, {"up", version},       {"down"},  {"redo"},
      {"status"}, {"mark", version}, {"baseline", version}, {"repair"}};
}

// A mistyped key ran as nothing and was recorded as applied; now every
// action that reads the files refuses it, naming the file and the key.
TEST_P(MigrationFilesE2eTest, KeysADocumentDoesNotDefineAreRefused) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  const std::string sections =
      "addColumn, addIndex, createTable, dropColumn, dropIndex, dropTable, "
      "renameTable, addCheck, addForeignKey, changeColumn, dropCheck, "
      "dropForeignKey, renameColumn, sql";
  struct Case {
    const char* name;
    std::string json;
    std::string reason;
  } cases[] = {
      {"mistyped operation",
       R"({"id": "2", "up": {"createTables": [{"tableName": "t2", "columns": [{"fieldname": "a", "datatype": "int"}]}]}, "down": {"dropTable": [{"tableName": "t2"}]}})",
       "unknown member \"up.createTables\" (\"up\" takes " + sections + ")"},
      {"mistyped section",
       R"j({"id": "2", "up": {"sql": "CREATE TABLE t2 (a INT)"}, "dwn": {"sql": "DROP TABLE t2"}})j",
       "unknown member \"dwn\" (the document takes id, up, down, lint)"},
      {"mistyped column member",
       R"({"id": "2", "up": {"addColumn": [{"tableName": "t1", "columns": [{"fieldname": "b", "datatype": "int", "notnull": "true", "nullable": "false"}]}]}})",
       "unknown member \"up.addColumn[0].columns[0].nullable\" "
       "(\"up.addColumn[0].columns[0]\" takes fieldname, datatype, notNull, "
       "unique, primaryKey, default, identity, references)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("2.json.qlfen", c.json);
    std::vector<std::vector<std::string>> actions = Readers("2");
    actions.push_back({"show", "2"});
    ExpectEveryReaderRefuses(
        actions, "Invalid migration file ./2.json.qlfen: " + c.reason);
    EXPECT_EQ(Recorded(), Versions{});
    EXPECT_FALSE(db_->HasTable("t1"));
  }

  // The XML form: elements and attributes alike.
  std::remove((dir_.path() + "/2.json.qlfen").c_str());
  dir_.Write("1.xml.qlfen",
             "<Migration><id>1</id><up><sql>CREATE TABLE t1 (a INT)</sql>"
             "</up><dwn><sql>DROP TABLE t1</sql></dwn></Migration>");
  RunOutput xml = Quillfen({"-migOutput=xml", "up"});
  EXPECT_EQ(xml.exit_code, 1);
  EXPECT_NE(xml.out.find(Error("Invalid migration file ./1.xml.qlfen: unknown "
                               "element \"dwn\" (the document takes id, up, "
                               "down, lint)")),
            std::string::npos)
      << xml.out;
  dir_.Write("1.xml.qlfen",
             "<Migration><id>1</id><up><sql dialect=\"pg\">CREATE TABLE t1 "
             "(a INT)</sql></up></Migration>");
  RunOutput attribute = Quillfen({"-migOutput=xml", "status"});
  EXPECT_EQ(attribute.exit_code, 1);
  EXPECT_NE(attribute.out.find("unknown attribute \"dialect\" on element "
                               "\"up.sql\" (a migration document has no "
                               "attributes)"),
            std::string::npos)
      << attribute.out;

  // What quillfen writes reads back, in either form.
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  EXPECT_EQ(Recorded(), Versions{"1"});
}

// A file copied under a new version keeps its original's id: it used to
// pass for that migration, and show as an applied file "modified".
TEST_P(MigrationFilesE2eTest, CopiedFileAndTwoFilesOfOneIdAreRefused) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("20150217103000");
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  const std::string original = dir_.Read("20150217103000.json.qlfen");
  dir_.Write("20150218103000.json.qlfen", original);
  std::vector<std::vector<std::string>> actions = Readers("20150217103000");
  actions.push_back({"show", "20150218103000"});
  ExpectEveryReaderRefuses(
      actions,
      "Invalid migration file ./20150218103000.json.qlfen: its name gives the "
      "version 20150218103000 but its id is \"20150217103000\" (a copied file "
      "keeps the id of the one it was copied from; give it the id of its "
      "name)");

  // Names that give no version are not checked, but the ids still must
  // differ.
  std::remove((dir_.path() + "/20150218103000.json.qlfen").c_str());
  dir_.Write("users.json.qlfen", original);
  ExpectEveryReaderRefuses(
      Readers("20150217103000"),
      "Migration files " + Path("20150217103000") +
          " and ./users.json.qlfen have the same id "
          "20150217103000: a version names one migration. Nothing "
          "was run; give each migration a version of its own (a "
          "copied file keeps the id of the file it was copied "
          "from).");
  EXPECT_EQ(Recorded(), Versions{"20150217103000"});
  EXPECT_TRUE(db_->HasTable("t20150217103000"));
}

TEST_P(MigrationFilesE2eTest, DownRefusesWhenTheNewestRecordedHasNoFile) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("2");
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  std::remove((dir_.path() + "/2.json.qlfen").c_str());
  for (const char* action : {"down", "redo"}) {
    SCOPED_TRACE(action);
    RunOutput r = Quillfen({action});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, Prompt() + Info("Reading migration files..."));
    EXPECT_EQ(r.err.rfind(Error("The newest recorded version has no migration "
                                "file, so " +
                                std::string(action) + " cannot reverse it:") +
                              "  2\nNothing was run",
                          0),
              0u)
        << r.err;
  }
  EXPECT_EQ(Recorded(), (Versions{"1", "2"}));
  EXPECT_TRUE(db_->HasTable("t1"));
  ASSERT_EQ(Quillfen({"unmark", "2"}).exit_code, 0);
  ASSERT_EQ(Quillfen({"down"}).exit_code, 0);
  EXPECT_EQ(Recorded(), Versions{});
}

// CRLF line ends and final line feeds (an editor's, a checkout's) leave an
// applied file as it was recorded, whoever recorded it.
TEST_P(MigrationFilesE2eTest, LineEndsDoNotMakeAFileModified) {
  ASSERT_EQ(Quillfen({"create"}).exit_code, 0);
  Add("1");
  Add("2");
  ASSERT_EQ(Quillfen({"up"}).exit_code, 0);
  auto with_crlf = [](const std::string& text) {
    std::string out;
    for (char c : text)
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string one = dir_.Read("1.json.qlfen");
  const std::string two = dir_.Read("2.json.qlfen");
  dir_.Write("1.json.qlfen", with_crlf(one) + "\r\n");
  dir_.Write("2.json.qlfen", two + "\n\n");
  // mark records the checksum the file has without them.
  const std::string three = MigrationJson("3", "SELECT 1", "SELECT 1");
  dir_.Write("3.json.qlfen", with_crlf(three) + "\r\n");
  ASSERT_EQ(Quillfen({"mark", "3"}).exit_code, 0);
  dir_.Write("3.json.qlfen", three);

  RunOutput status = Quillfen({"status", "--exit-code"});
  EXPECT_EQ(status.exit_code, 0) << status.out;
  EXPECT_NE(status.out.find(Info("3 applied, 0 pending.")), std::string::npos)
      << status.out;
  RunOutput repair = Quillfen({"repair"});
  EXPECT_NE(repair.out.find("Nothing to repair"), std::string::npos)
      << repair.out;
  RunOutput down = Quillfen({"down", "3"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(Recorded(), Versions{});
  EXPECT_FALSE(db_->HasTable("t1"));
}

}  // namespace
}  // namespace quillfen::e2e
