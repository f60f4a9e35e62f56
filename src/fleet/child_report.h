// What a target's run tells the fleet that started it, besides its output
// and exit status: what it did, counted, and the error it ended with. The
// run writes it once, as one line of JSON, to the report pipe the fleet
// gave it (ChildProcess's descriptor 3, named by kReportFdVariable).
#ifndef QUILLFEN_FLEET_CHILD_REPORT_H_
#define QUILLFEN_FLEET_CHILD_REPORT_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen::fleet {

// Set in a target's environment to the report pipe's descriptor: the run
// is one target of a fleet.
inline constexpr std::string_view kReportFdVariable =
    "QUILLFEN_FLEET_REPORT_FD";

// What an action counted ("applied", "reversed", "pending", "errors",
// ...), in the order it counted them.
class Counts {
 public:
  // Sets `key` to `value`, adding it at the end when new.
  void Set(std::string_view key, long long value);
  // The value of `key`; nullopt when it was not counted.
  std::optional<long long> Get(std::string_view key) const;
  bool empty() const { return items_.empty(); }
  const std::vector<std::pair<std::string, long long>>& items() const {
    return items_;
  }

 private:
  std::vector<std::pair<std::string, long long>> items_;
};

struct ChildReport {
  Counts counts;
  // The message of the error the run ended with ("" when it succeeded),
  // as it printed it.
  std::string error;
};

// One line of JSON: {"counts": {...}, "error": "..."} and a line end.
std::string EncodeReport(const ChildReport& report);
// The report of `text` as EncodeReport wrote it; nullopt for anything else
// (a run that was killed wrote nothing, or half a line).
std::optional<ChildReport> DecodeReport(std::string_view text);

}  // namespace quillfen::fleet

#endif  // QUILLFEN_FLEET_CHILD_REPORT_H_
