/*
 * Brings a filled Schema into one fixed order, so that equal schemas come out equal whatever order
 * their rows were read in. Canonicalise sorts the lists in place, but leaves the columns of a
 * table as they are. Views go through DependencyOrder instead, since a view can be created only
 * after those it reads.
 */
#include "schema/schema.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

namespace quillfen {
namespace {

bool IsPrimaryKey(const SchemaPart& part) {
  return part.definition.starts_with("PRIMARY KEY");
}

bool PartBefore(const SchemaPart& a, const SchemaPart& b) {
  return std::tie(a.name, a.definition) < std::tie(b.name, b.definition);
}

// Kahn's order: of the views whose used views are all placed, the smallest
// name goes next. A cycle (which no database lets a schema hold) is broken
// by name.
std::vector<SchemaView> DependencyOrder(std::vector<SchemaView> views) {
  std::map<std::string, SchemaView> pending;
  for (SchemaView& v : views) {
    // Sorted and without repeats, the uses compare equal however often a query mentions a view.
    std::sort(v.uses.begin(), v.uses.end());
    v.uses.erase(std::unique(v.uses.begin(), v.uses.end()), v.uses.end());
    std::string name = v.name;
    pending.emplace(std::move(name), std::move(v));
  }
  std::set<std::string> placed;
  std::vector<SchemaView> ordered;
  while (!pending.empty()) {
    // The map is ordered by name, so the first match is the smallest name that is ready. If a uses
    // b and c uses nothing, the order is b, a, c.
    auto next = std::find_if(pending.begin(), pending.end(), [&](auto& entry) {
      // A view's mention of itself, or of a name that is not pending, must not hold it back, or it
      // would wait for something that never comes.
      return std::all_of(entry.second.uses.begin(), entry.second.uses.end(),
                         [&](const std::string& used) {
                           return used == entry.first ||
                                  placed.contains(used) ||
                                  !pending.contains(used);
                         });
    });
    if (next == pending.end()) next = pending.begin();
    placed.insert(next->first);
    ordered.push_back(std::move(next->second));
    pending.erase(next);
  }
  return ordered;
}

}  // namespace

void Canonicalise(Schema& schema) {
  std::sort(schema.extensions.begin(), schema.extensions.end());
  std::sort(schema.sequences.begin(), schema.sequences.end(),
            [](const SchemaSequence& a, const SchemaSequence& b) {
              return a.name < b.name;
            });
  std::sort(schema.tables.begin(), schema.tables.end(),
            [](const SchemaTable& a, const SchemaTable& b) {
              return a.name < b.name;
            });
  for (SchemaTable& t : schema.tables) {
    std::sort(t.constraints.begin(), t.constraints.end(),
              [](const SchemaPart& a, const SchemaPart& b) {
                // Without this a named primary key such as t_pkey would sort behind a check named
                // a_check.
                if (IsPrimaryKey(a) != IsPrimaryKey(b)) return IsPrimaryKey(a);
                return PartBefore(a, b);
              });
    std::sort(t.foreign_keys.begin(), t.foreign_keys.end(), PartBefore);
  }
  std::sort(schema.indexes.begin(), schema.indexes.end(),
            [](const SchemaIndex& a, const SchemaIndex& b) {
              return std::tie(a.table, a.name, a.definition) <
                     std::tie(b.table, b.name, b.definition);
            });
  schema.views = DependencyOrder(std::move(schema.views));
}

}  // namespace quillfen
