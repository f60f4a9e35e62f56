/*
 * Renders statement traces in two forms: indented text lines for one migration, and a JSON array
 * for a list of traces. The text form puts each statement on one line and words its tables and
 * locks through the helpers below. The JSON form keeps the statement's own line breaks and writes
 * the flags as they stand, so it holds details that the wording drops.
 */
#include "runner/trace_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace quillfen {
namespace {

// Turns each run of spaces, tabs and line ends into one space, so "ADD\n    COLUMN" becomes "ADD
// COLUMN". Quotes get no special treatment: blanks inside a string literal shrink too.
std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space && blank) continue;
    line += space ? ' ' : c;
    blank = space;
  }
  return line;
}

std::string Milliseconds(double ms) {
  char text[32];
  // snprintf stops at the buffer's size, so a huge value is cut short rather than written past the
  // end; 3.14 gives "3.1 ms".
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

std::string RowsNote(const TraceTable& t) {
  // A missing estimate gives no note, while an estimate of 0 is a value and gives " (about 0
  // rows)".
  if (!t.rows) return "";
  return " (about " + std::to_string(*t.rows) +
         (*t.rows == 1 ? " row)" : " rows)");
}

// What became of the tables: "rewrote a (about 3 rows), made b".
std::string Tables(const StatementTrace& trace) {
  std::string text;
  for (const TraceTable& t : trace.tables) {
    std::string what;
    // The first flag that holds decides the wording, so a table both created and dropped reads as
    // "made". That branch alone carries no row note.
    if (t.created) {
      what = "made " + t.relation;
    } else if (t.dropped) {
      what = "dropped " + t.relation + RowsNote(t);
    } else if (t.rewritten) {
      what = "rewrote " + t.relation + RowsNote(t);
    } else {
      what = t.relation + " not rewritten" + RowsNote(t);
    }
    text += (text.empty() ? "" : ", ") + what;
  }
  return text.empty() ? "no table locked anew" : text;
}

// Returns "" when no lock matches and leaves the wording to TraceLines, which prints "none" for
// locks taken but omits the line for locks held.
std::string Locks(const StatementTrace& trace, bool taken) {
  std::string text;
  for (const TraceLock& l : trace.locks) {
    if (l.taken != taken) continue;
    text += (text.empty() ? "" : ", ") + l.mode + " on " + l.relation;
  }
  return text;
}

}  // namespace

std::vector<std::string> TraceLines(const std::string& version,
                                    const std::vector<StatementTrace>& traces) {
  if (traces.empty()) return {};
  std::vector<std::string> lines = {"Trace of " + version + ":"};
  for (size_t i = 0; i < traces.size(); ++i) {
    const StatementTrace& t = traces[i];
    const std::string number = std::to_string(i + 1) + ". ";
    // Aligns the following lines with the statement's text: "1. " gives 5 blanks and "10. " gives
    // 6.
    const std::string indent(2 + number.size(), ' ');
    lines.push_back("  " + number + OneLine(t.statement));
    lines.push_back(indent + Milliseconds(t.ms) + "; " + Tables(t));
    const std::string taken = Locks(t, true);
    lines.push_back(indent +
                    "locks taken: " + (taken.empty() ? "none" : taken));
    if (const std::string held = Locks(t, false); !held.empty()) {
      lines.push_back(indent + "locks held from before: " + held);
    }
  }
  return lines;
}

std::string TraceJson(const std::vector<StatementTrace>& traces) {
  using Json = nlohmann::ordered_json;
  // Null keeps an unknown row count apart from an estimate of 0.
  auto rows = [](const std::optional<long long>& r) {
    return r ? Json(*r) : Json(nullptr);
  };
  Json doc = Json::array();
  for (const StatementTrace& t : traces) {
    Json locks = Json::array();
    for (const TraceLock& l : t.locks) {
      // The library reads a list of pairs that each start with a string as an object; ordered_json
      // keeps the keys in the order written.
      locks.push_back(
          {{"relation", l.relation}, {"mode", l.mode}, {"taken", l.taken}});
    }
    Json tables = Json::array();
    for (const TraceTable& table : t.tables) {
      tables.push_back({{"relation", table.relation},
                        {"rows", rows(table.rows)},
                        {"rewritten", table.rewritten},
                        {"created", table.created},
                        {"dropped", table.dropped}});
    }
    doc.push_back({{"version", t.version},
                   {"statement", t.statement},
                   {"locks", std::move(locks)},
                   {"rewritten", t.rewritten},
                   {"rows", rows(t.rows)},
                   {"ms", t.ms},
                   {"tables", std::move(tables)}});
  }
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw on them.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillfen
