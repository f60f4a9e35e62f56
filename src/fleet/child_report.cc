/*
 * Keeps named counts and turns them, with an error text, into one line of JSON and back. Decoding
 * is strict about shape: a missing or mistyped member yields nullopt, not a partial report.
 */
#include "fleet/child_report.h"

#include <nlohmann/json.hpp>

namespace quillfen::fleet {

void Counts::Set(std::string_view key, long long value) {
  // A known key keeps its place, so the items stay in the order in which they were first set.
  for (auto& [k, v] : items_) {
    if (k == key) {
      v = value;
      return;
    }
  }
  items_.emplace_back(std::string(key), value);
}

// nullopt tells a key that was not set from one set to 0.
std::optional<long long> Counts::Get(std::string_view key) const {
  for (const auto& [k, v] : items_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string EncodeReport(const ChildReport& report) {
  // The ordered type writes keys in insertion order; the default one sorts them.
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  for (const auto& [k, v] : report.counts.items()) counts[k] = v;
  nlohmann::ordered_json j;
  j["counts"] = counts;
  j["error"] = report.error;
  // Bytes that are not UTF-8 (a path's, say) become U+FFFD.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::optional<ChildReport> DecodeReport(std::string_view text) {
  // The false turns off exceptions: malformed text gives a discarded value instead.
  const nlohmann::ordered_json j =
      nlohmann::ordered_json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  ChildReport report;
  const auto counts = j.find("counts");
  if (counts == j.end() || !counts->is_object()) return std::nullopt;
  for (const auto& [k, v] : counts->items()) {
    if (!v.is_number_integer()) return std::nullopt;
    report.counts.Set(k, v.get<long long>());
  }
  const auto error = j.find("error");
  if (error == j.end() || !error->is_string()) return std::nullopt;
  report.error = error->get<std::string>();
  return report;
}

}  // namespace quillfen::fleet
