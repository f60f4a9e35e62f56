// PostgreSQL's trace: pg_class before and after each statement (which
// relations there are, their files and row estimates) and pg_locks of the
// session's own backend after it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>

#include "session/statement_trace.h"

namespace quillfen {
namespace {

// The relations of the database's own schemas: the system catalogs, the
// TOAST tables and every session's temporary schema left out.
constexpr char kRelations[] =
    "SELECT c.oid, n.nspname || '.' || c.relname, c.relkind, c.relfilenode, "
    "CAST(c.reltuples AS BIGINT) FROM pg_class c JOIN pg_namespace n ON "
    "n.oid = c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
    "'information_schema', 'pg_toast') AND n.nspname NOT LIKE 'pg\\_temp\\_%' "
    "AND n.nspname NOT LIKE 'pg\\_toast\\_temp\\_%' AND c.relkind IN ('r', "
    "'p', 'm', 'f', 'v')";

constexpr char kLocks[] =
    "SELECT relation, mode FROM pg_locks WHERE pid = pg_backend_pid() AND "
    "locktype = 'relation' AND granted AND database = (SELECT oid FROM "
    "pg_database WHERE datname = current_database())";

// Weakest to strongest.
constexpr std::array<std::string_view, 8> kModes = {
    "AccessShareLock",  "RowShareLock",
    "RowExclusiveLock", "ShareUpdateExclusiveLock",
    "ShareLock",        "ShareRowExclusiveLock",
    "ExclusiveLock",    "AccessExclusiveLock"};

int Strength(std::string_view mode) {
  auto it = std::find(kModes.begin(), kModes.end(), mode);
  return static_cast<int>(it - kModes.begin());
}

struct Relation {
  std::string name;
  std::string file;  // relfilenode
  long long rows = -1;
};
using Relations = std::map<std::string, Relation>;            // by oid
using Locks = std::set<std::pair<std::string, std::string>>;  // oid, mode

class PostgresTracer : public StatementTracer {
 public:
  PostgresTracer(Connection& db, const SqlWriter& writer) : db_(db) {
    for (const std::string& own :
         {writer.names().history_table, writer.checksumTable(),
          writer.lockTable()}) {
      own_.insert(own);
    }
  }

  Status Before() override {
    QF_ASSIGN_OR_RETURN(Relations relations, ReadRelations());
    QF_ASSIGN_OR_RETURN(Locks locks, ReadLocks());
    before_ = std::move(relations);
    held_ = std::move(locks);
    return Status::Ok();
  }

  Result<StatementTrace> After(const std::string& statement,
                               double ms) override {
    QF_ASSIGN_OR_RETURN(Relations after, ReadRelations());
    QF_ASSIGN_OR_RETURN(Locks locks, ReadLocks());
    StatementTrace trace;
    trace.statement = statement;
    trace.ms = ms;
    std::map<std::string, TraceTable> tables;  // by oid
    for (const auto& [oid, mode] : locks) {
      const Relation* r = Find(after, oid);
      if (r == nullptr) r = Find(before_, oid);  // dropped by the statement
      if (r == nullptr || Own(r->name)) continue;
      const bool taken = !held_.contains({oid, mode});
      trace.locks.push_back({r->name, mode, taken});
      // Whatever the statement made, dropped or rewrote it holds a lock on
      // (other sessions' changes show in pg_class too, but not here).
      const Relation* old = Find(before_, oid);
      const Relation* now = Find(after, oid);
      if (taken || old == nullptr || now == nullptr || old->file != now->file) {
        Note(tables, oid, after);
      }
    }
    std::sort(trace.locks.begin(), trace.locks.end(),
              [](const TraceLock& a, const TraceLock& b) {
                if (a.taken != b.taken) return a.taken;
                if (a.relation != b.relation) return a.relation < b.relation;
                return Strength(a.mode) > Strength(b.mode);
              });
    for (auto& [oid, table] : tables) {
      trace.rewritten |= table.rewritten;
      if (table.rows && (!trace.rows || *table.rows > *trace.rows)) {
        trace.rows = table.rows;
      }
      trace.tables.push_back(std::move(table));
    }
    std::sort(trace.tables.begin(), trace.tables.end(),
              [](const TraceTable& a, const TraceTable& b) {
                return a.relation < b.relation;
              });
    return trace;
  }

 private:
  static const Relation* Find(const Relations& relations,
                              const std::string& oid) {
    auto it = relations.find(oid);
    return it == relations.end() ? nullptr : &it->second;
  }

  bool Own(const std::string& relation) const {
    const std::size_t dot = relation.find('.');
    return own_.contains(relation.substr(dot + 1));
  }

  // The table `oid` as the statement left it, against how it was before.
  void Note(std::map<std::string, TraceTable>& tables, const std::string& oid,
            const Relations& after) const {
    if (tables.contains(oid)) return;
    const Relation* old = Find(before_, oid);
    const Relation* now = Find(after, oid);
    if (old == nullptr && now == nullptr) return;
    const std::string& name = now != nullptr ? now->name : old->name;
    if (Own(name)) return;
    TraceTable t;
    t.relation = name;
    t.created = old == nullptr;
    t.dropped = now == nullptr;
    t.rewritten = old != nullptr && now != nullptr && old->file != now->file;
    if (old != nullptr && old->rows >= 0) t.rows = old->rows;
    tables.emplace(oid, std::move(t));
  }

  Result<Relations> ReadRelations() {
    QF_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> rows,
                        db_.QueryRows(kRelations));
    Relations relations;
    for (std::vector<std::string>& row : rows) {
      if (row.size() < 5) continue;
      // Views have no file of their own: they are traced for their locks.
      relations[row[0]] = {std::move(row[1]), row[2] == "v" ? "" : row[3],
                           std::strtoll(row[4].c_str(), nullptr, 10)};
    }
    return relations;
  }

  Result<Locks> ReadLocks() {
    QF_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> rows,
                        db_.QueryRows(kLocks));
    Locks locks;
    for (std::vector<std::string>& row : rows) {
      if (row.size() >= 2) locks.insert({std::move(row[0]), std::move(row[1])});
    }
    return locks;
  }

  Connection& db_;
  std::set<std::string> own_;  // quillfen's own tables, by name
  Relations before_;
  Locks held_;
};

}  // namespace

std::unique_ptr<StatementTracer> NewPostgresTracer(Connection& db,
                                                   const SqlWriter& writer) {
  return std::make_unique<PostgresTracer>(db, writer);
}

}  // namespace quillfen
