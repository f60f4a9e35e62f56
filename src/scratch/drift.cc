#include "scratch/drift.h"

#include <nlohmann/json.hpp>
#include <set>

#include "runner/squash_record.h"
#include "scratch/replay.h"
#include "scratch/target_schema.h"

namespace quillfen {
namespace {

// The recorded versions that a recorded baseline stands for.
Result<std::set<std::string>> SquashedAndCovered(
    const std::string& directory, const std::set<std::string>& recorded) {
  QF_ASSIGN_OR_RETURN(auto records, ReadSquashRecords(directory));
  std::set<std::string> covered;
  for (const auto& [baseline, record] : records) {
    if (!recorded.contains(baseline)) continue;
    covered.insert(record.versions.begin(), record.versions.end());
  }
  return covered;
}

}  // namespace

Result<DriftReport> Drift(ScratchServer& server, MigInterface& target,
                          DbType db_type, const MigrationFiles& files,
                          const std::string& directory,
                          const RunSafety& safety) {
  DriftReport report;
  report.db_type = db_type;
  QF_ASSIGN_OR_RETURN(bool exists, target.HistoryTableExists());
  report.history_table_exists = exists;
  std::set<std::string> recorded;
  if (exists) {
    QF_ASSIGN_OR_RETURN(std::vector<std::string> versions,
                        target.RecordedVersions());
    recorded.insert(versions.begin(), versions.end());
  }
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files.migrationFiles(Direction::kUp));
  QF_ASSIGN_OR_RETURN(std::vector<ReplayFile> loaded,
                      LoadReplayFiles(files, listed));
  std::vector<ReplayFile> applied;
  std::set<std::string> with_file;
  for (ReplayFile& file : loaded) {
    with_file.insert(file.migration.ID);
    if (recorded.contains(file.migration.ID)) {
      report.replayed.push_back(file.path);
      applied.push_back(std::move(file));
    } else {
      report.pending.push_back(file.migration.ID);
    }
  }
  QF_ASSIGN_OR_RETURN(std::set<std::string> covered,
                      SquashedAndCovered(directory, recorded));
  for (const std::string& v : recorded) {
    if (!with_file.contains(v) && !covered.contains(v)) {
      report.missing_files.push_back(v);
    }
  }
  QF_ASSIGN_OR_RETURN(std::unique_ptr<ScratchDatabase> scratch,
                      server.Create());
  QF_RETURN_IF_ERROR(ReplayUp(scratch->session(), safety, applied)
                         .WithPrefix("On the scratch database, "));
  QF_ASSIGN_OR_RETURN(Schema expected, scratch->ReadSchema());
  QF_ASSIGN_OR_RETURN(Schema found, ReadTargetSchema(target, db_type));
  report.differences = CompareSchemas(expected, found);
  report.expected = std::move(expected);
  return report;
}

std::string DriftJson(const DriftReport& report) {
  using Json = nlohmann::ordered_json;
  auto side = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  Json differences = Json::array();
  for (const SchemaDifference& d : report.differences) {
    differences.push_back({{"object", d.object},
                           {"expected", side(d.expected)},
                           {"found", side(d.found)}});
  }
  Json doc = {
      {"database_type", std::string(DbTypeName(report.db_type))},
      {"drift", !report.differences.empty()},
      {"migrations_replayed", report.replayed.size()},
      {"pending_left_out", report.pending},
      {"missing_files", report.missing_files},
      {"differences", std::move(differences)},
  };
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillfen
