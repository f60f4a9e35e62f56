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
  Result<std::map<std::string, SquashRecord>> records =
      ReadSquashRecords(directory);
  if (!records.ok()) return records.status();
  std::set<std::string> covered;
  for (const auto& [baseline, record] : *records) {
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
  Result<bool> exists = target.HistoryTableExists();
  if (!exists.ok()) return exists.status();
  report.history_table_exists = *exists;
  std::set<std::string> recorded;
  if (*exists) {
    Result<std::vector<std::string>> versions = target.RecordedVersions();
    if (!versions.ok()) return versions.status();
    recorded.insert(versions->begin(), versions->end());
  }
  Result<std::vector<std::string>> listed =
      files.migrationFiles(Direction::kUp);
  if (!listed.ok()) return listed.status();
  Result<std::vector<ReplayFile>> loaded = LoadReplayFiles(files, *listed);
  if (!loaded.ok()) return loaded.status();
  std::vector<ReplayFile> applied;
  std::set<std::string> with_file;
  for (ReplayFile& file : *loaded) {
    with_file.insert(file.migration.ID);
    if (recorded.contains(file.migration.ID)) {
      report.replayed.push_back(file.path);
      applied.push_back(std::move(file));
    } else {
      report.pending.push_back(file.migration.ID);
    }
  }
  Result<std::set<std::string>> covered =
      SquashedAndCovered(directory, recorded);
  if (!covered.ok()) return covered.status();
  for (const std::string& v : recorded) {
    if (!with_file.contains(v) && !covered->contains(v)) {
      report.missing_files.push_back(v);
    }
  }
  Result<std::unique_ptr<ScratchDatabase>> scratch = server.Create();
  if (!scratch.ok()) return scratch.status();
  QF_RETURN_IF_ERROR(ReplayUp((*scratch)->session(), safety, applied)
                         .WithPrefix("On the scratch database, "));
  Result<Schema> expected = (*scratch)->ReadSchema();
  if (!expected.ok()) return expected.status();
  Result<Schema> found = ReadTargetSchema(target, db_type);
  if (!found.ok()) return found.status();
  report.differences = CompareSchemas(*expected, *found);
  report.expected = std::move(expected).value();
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
