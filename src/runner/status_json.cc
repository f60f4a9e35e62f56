/*
 * Turns a StatusReport into JSON text for tools. Each entry's state comes from StateOf; GroupOf
 * then picks the one array that holds it, while the entry keeps its exact state name. The array
 * lengths and the counts of the finer states are gathered on the side and added as the last key.
 */
#include "runner/status_json.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

// The array an entry goes into: applied, pending or missing_file.
EntryState GroupOf(EntryState state) {
  switch (state) {
    case EntryState::kApplied:
    case EntryState::kModified:
    case EntryState::kAppliedUnverified:
    // A squashed version has been applied, so it is listed and counted there, with "squashed" as
    // its state.
    case EntryState::kSquashed:
      return EntryState::kApplied;
    case EntryState::kPending:
    case EntryState::kPendingOutOfOrder:
      return EntryState::kPending;
    case EntryState::kMissingFile:
      break;
  }
  return EntryState::kMissingFile;
}

}  // namespace

std::string StatusJson(const StatusReport& report) {
  using Json = nlohmann::ordered_json;
  constexpr std::array<EntryState, 3> kArrays = {
      EntryState::kApplied, EntryState::kPending, EntryState::kMissingFile};
  constexpr std::array<EntryState, 3> kCounted = {
      EntryState::kModified, EntryState::kAppliedUnverified,
      EntryState::kPendingOutOfOrder};
  Json doc = {
      {"database_type", std::string(DbTypeName(report.db_type))},
      {"history_table", report.history_table},
      {"history_table_exists", report.history_table_exists},
      {"checksum_table", report.history_table + "_checksums"},
      {"checksum_table_exists", report.checksum_table_exists},
  };
  Json counts = Json::object();
  for (EntryState group : kArrays) {
    Json entries = Json::array();
    // Each group makes its own pass over the states, which keeps the report's order within each
    // array.
    for (const MigrationState& s : report.states) {
      const EntryState state = StateOf(s);
      if (GroupOf(state) != group) continue;
      entries.push_back({
          {"version", s.version},
          {"file", s.path.empty() ? Json(nullptr) : Json(s.path)},
          {"state", std::string(StateName(state))},
      });
    }
    const std::string key(StateName(group));
    // The size has to be taken before the entries are moved into the document.
    counts[key] = entries.size();
    doc[key] = std::move(entries);
  }
  for (EntryState state : kCounted) {
    counts[std::string(StateName(state))] = CountOf(report.states, state);
  }
  doc["counts"] = std::move(counts);
  // The default handler throws on bytes that are not UTF-8, which a path may hold; this one writes
  // a replacement character.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillfen
