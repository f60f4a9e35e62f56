/*
 * Compares two schemas object by object and turns the differences into indented text.
 * CompareSchemas reduces each kind of object to a map from a key to its definition, and
 * CompareMaps walks two such maps side by side. A difference with only one definition means that
 * the object is missing on the other side. DifferenceLines then prints what CompareSchemas
 * returned.
 */
#include "schema/schema_diff.h"

#include <algorithm>
#include <map>

namespace quillfen {
namespace {

using Definitions = std::map<std::string, std::string>;

// Adds to `out` a difference for every key whose definitions differ,
// named `prefix` + key.
void CompareMaps(const std::string& prefix, const Definitions& expected,
                 const Definitions& found, std::vector<SchemaDifference>& out) {
  // Both maps are sorted by key, so one pass is enough: the smaller key is missing on the other
  // side, and equal keys are compared by definition. With a, c expected and b, c found, a and b
  // are reported and c only if its text differs.
  auto e = expected.begin();
  auto f = found.begin();
  while (e != expected.end() || f != found.end()) {
    if (f == found.end() || (e != expected.end() && e->first < f->first)) {
      out.push_back({prefix + e->first, e->second, std::nullopt});
      ++e;
    } else if (e == expected.end() || f->first < e->first) {
      out.push_back({prefix + f->first, std::nullopt, f->second});
      ++f;
    } else {
      if (e->second != f->second) {
        out.push_back({prefix + e->first, e->second, f->second});
      }
      ++e;
      ++f;
    }
  }
}

// Keys of constraints: the name, or for an unnamed one its definition
// ("PRIMARY KEY" for a primary key, which a table has once).
Definitions PartsByKey(const std::vector<SchemaPart>& parts) {
  Definitions map;
  for (const SchemaPart& p : parts) {
    std::string key = !p.name.empty() ? p.name
                      : p.definition.starts_with("PRIMARY KEY")
                          ? std::string("PRIMARY KEY")
                          : p.definition;
    map[key] = p.definition;
  }
  return map;
}

// Stands for the definition of a table that only one side has: its column names, as in (id, name),
// or the module of a virtual table.
std::string TableSummary(const SchemaTable& t) {
  if (!t.virtual_module.empty()) return t.virtual_module;
  std::string text = "(";
  for (const SchemaPart& c : t.columns) {
    text += (text.size() > 1 ? ", " : "") + c.name;
  }
  return text + ")";
}

// Expects two tables of the same name; the name for the messages is taken from the first.
void CompareTable(const SchemaTable& e, const SchemaTable& f,
                  std::vector<SchemaDifference>& out) {
  const std::string& t = e.name;
  if (e.options != f.options || e.virtual_module != f.virtual_module) {
    out.push_back({"table " + t, e.options + e.virtual_module,
                   f.options + f.virtual_module});
  }
  Definitions ec, fc;
  // Columns are matched by name, so a different column order alone gives no difference.
  for (const SchemaPart& c : e.columns) ec[c.name] = c.definition;
  for (const SchemaPart& c : f.columns) fc[c.name] = c.definition;
  CompareMaps("column " + t + ".", ec, fc, out);
  // Collected apart from out because the object's name depends on the key: PRIMARY KEY becomes
  // "primary key t", while a check named positive becomes "constraint t.positive".
  std::vector<SchemaDifference> constraints;
  CompareMaps("", PartsByKey(e.constraints), PartsByKey(f.constraints),
              constraints);
  for (SchemaDifference& d : constraints) {
    d.object = d.object == "PRIMARY KEY" ? "primary key " + t
                                         : "constraint " + t + "." + d.object;
    out.push_back(std::move(d));
  }
  CompareMaps("foreign key " + t + ".", PartsByKey(e.foreign_keys),
              PartsByKey(f.foreign_keys), out);
}

}  // namespace

std::vector<SchemaDifference> CompareSchemas(const Schema& expected,
                                             const Schema& found) {
  std::vector<SchemaDifference> out;
  // The maps hold pointers into the two arguments, which outlive them, so no table is copied.
  std::map<std::string, const SchemaTable*> et, ft;
  for (const SchemaTable& t : expected.tables) et[t.name] = &t;
  for (const SchemaTable& t : found.tables) ft[t.name] = &t;
  Definitions only_e, only_f;
  for (const auto& [name, t] : et) {
    if (!ft.contains(name)) only_e[name] = TableSummary(*t);
  }
  for (const auto& [name, t] : ft) {
    if (!et.contains(name)) only_f[name] = TableSummary(*t);
  }
  // No name is in both maps, so this reports only missing tables, those of both sides together in
  // name order.
  CompareMaps("table ", only_e, only_f, out);
  for (const auto& [name, t] : et) {
    if (auto other = ft.find(name); other != ft.end()) {
      CompareTable(*t, *other->second, out);
    }
  }
  auto indexes = [&](const Schema& s) {
    Definitions map;
    for (const SchemaIndex& i : s.indexes) {
      // An index counts only if both sides have its table; otherwise the difference reported for
      // the table covers it.
      if (et.contains(i.table) && ft.contains(i.table)) {
        map[i.table + "." + i.name] = i.kind + i.definition;
      }
    }
    return map;
  };
  CompareMaps("index ", indexes(expected), indexes(found), out);
  auto views = [](const Schema& s) {
    Definitions map;
    for (const SchemaView& v : s.views) map[v.name] = v.kind + v.definition;
    return map;
  };
  CompareMaps("view ", views(expected), views(found), out);
  auto sequences = [](const Schema& s) {
    Definitions map;
    for (const SchemaSequence& q : s.sequences) {
      // The owner is part of the compared text, so a sequence that belongs to another column is a
      // difference even with equal options.
      map[q.name] =
          q.definition + (q.owned_by.empty() ? "" : " OWNED BY " + q.owned_by);
    }
    return map;
  };
  CompareMaps("sequence ", sequences(expected), sequences(found), out);
  auto extensions = [](const Schema& s) {
    Definitions map;
    // Every extension has the same value, so only its presence can differ.
    for (const std::string& e : s.extensions) map[e] = "installed";
    return map;
  };
  CompareMaps("extension ", extensions(expected), extensions(found), out);
  return out;
}

std::string DifferenceLines(const std::vector<SchemaDifference>& differences,
                            std::string_view expected_label,
                            std::string_view found_label,
                            std::string_view indent) {
  // Both labels are padded to the longer one, so the definitions start in the same column. For
  // "expected" and "found" the width is 9, and each head takes 12 characters after the indent.
  const std::size_t width =
      std::max(expected_label.size(), found_label.size()) + 1;
  auto line = [&](std::string_view label,
                  const std::optional<std::string>& definition) {
    std::string head = std::string(indent) + "  " + std::string(label) + ":";
    head.resize(indent.size() + 2 + width + 1, ' ');
    // A missing object is shown as (none), which keeps it apart from one whose definition is
    // empty.
    std::string text = definition ? *definition : "(none)";
    // Further lines of a definition, as in a view's query, are indented to stand under its first
    // line.
    std::string continued = "\n" + std::string(head.size(), ' ');
    std::string out = head;
    for (char c : text) {
      if (c == '\n') {
        out += continued;
      } else {
        out += c;
      }
    }
    return out + "\n";
  };
  std::string text;
  for (const SchemaDifference& d : differences) {
    text += std::string(indent) + d.object + "\n";
    text += line(expected_label, d.expected);
    text += line(found_label, d.found);
  }
  return text;
}

}  // namespace quillfen
