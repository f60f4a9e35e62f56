// A dropped index must be the record's own: on PostgreSQL and SQLite an
// index name is unique in its schema rather than in its table, and the
// name is derived from the columns with the index prefix and suffix of the
// run, which may not be those the index was made with. Another table's
// index of that name would otherwise be the one dropped. An index that is
// not found is left to the DROP INDEX to report.
#include "common/ascii.h"
#include "session/session.h"

namespace quillfen {
namespace {

struct IndexOwner {
  std::string table;  // as the database writes its name
  bool is_table = false;
};

// The owner traits.index_owner finds; nullopt for no such index.
Result<std::optional<IndexOwner>> OwnerOf(Connection& db,
                                          const std::string& query) {
  QF_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> rows,
                      db.QueryRows(query));
  if (rows.empty() || rows.front().size() < 2) {
    return std::optional<IndexOwner>();
  }
  const std::string& same = rows.front()[1];
  return std::optional<IndexOwner>(
      IndexOwner{rows.front()[0], same == "t" || same == "1"});
}

}  // namespace

Status SqlSession::CheckIndexDrop(const Migration& lm, const UpDown& mig,
                                  Direction updown) {
  if (mig.DropIndex.empty() || traits_.index_owner == nullptr) {
    return Status::Ok();
  }
  if (Db == nullptr) return NotConnected();
  const DropIndex& r = mig.DropIndex.front();
  // A primary key is its table's own. The lookup resolves an unqualified
  // name, so a record in a named schema is left to its qualified DROP
  // INDEX, which reaches that schema only.
  if (AsciiUpperCase(r.IndexType) == "PRIMARY" || !r.Schema.empty()) {
    return Status::Ok();
  }
  const std::string index = writer_->IndexNameOf(r);
  QF_ASSIGN_OR_RETURN(
      std::optional<IndexOwner> owner,
      OwnerOf(*Db, traits_.index_owner(*writer_, index, r.TableName)));
  if (!owner.has_value() || owner->is_table) return Status::Ok();
  return Status(
      ErrorKind::kRefused,
      "The index " + index + " that the " + std::string(DirectionWord(updown)) +
          " section of migration " + lm.ID + " drops belongs to the table " +
          owner->table + ", not to " + r.TableName + ": nothing was run.\n" +
          std::string(facts_.display_name) + " names indexes " +
          std::string(facts_.index_names) +
          ", not per table, and the name is derived from the record's columns "
          "with -indexPrefix and -indexSuffix as they are set now. If the "
          "index of " +
          r.TableName +
          " was made under other settings, run with those; otherwise " +
          (updown == Direction::kUp
               ? "apply the migration by hand and record it with \"quillfen "
                 "mark "
               : "reverse the migration by hand and remove its record with "
                 "\"quillfen unmark ") +
          lm.ID + "\".");
}

}  // namespace quillfen
