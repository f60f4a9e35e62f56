#include "runner/status_json.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quillfen {

std::string StatusJson(const StatusReport& report) {
  using Json = nlohmann::ordered_json;
  constexpr std::array<EntryState, 3> kArrays = {
      EntryState::kApplied, EntryState::kPending, EntryState::kMissingFile};
  Json doc = {
      {"database_type", std::string(DbTypeName(report.db_type))},
      {"history_table", report.history_table},
      {"history_table_exists", report.history_table_exists},
  };
  Json counts = Json::object();
  for (EntryState state : kArrays) {
    Json entries = Json::array();
    for (const MigrationState& s : report.states) {
      if (StateOf(s) != state) continue;
      entries.push_back({
          {"version", s.version},
          {"file", s.path.empty() ? Json(nullptr) : Json(s.path)},
          {"state", std::string(StateName(state))},
      });
    }
    const std::string key(StateName(state));
    counts[key] = entries.size();
    doc[key] = std::move(entries);
  }
  doc["counts"] = std::move(counts);
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillfen
