/*
 * Replaces a run of migration files by one baseline, but only after replaying both on scratch
 * databases and comparing the schema dumps. Squash splits the files at the chosen version, and
 * ReplayOriginals records the schema after each half. Candidate baselines are then built from the
 * first schema and put through Prove until one passes. The kind of error steers this: kRefused
 * from Prove lets the next candidate be tried, while another kind ends the squash at once.
 * Migration files are touched only in the last step, MoveSquashedFiles, so an earlier return
 * leaves them as they were.
 */
#include "scratch/squash.h"

#include <memory>
#include <optional>
#include <vector>

#include "document/codec.h"
#include "platform/files.h"
#include "runner/squash_record.h"
#include "schema/dump_text.h"
#include "schema/schema_diff.h"
#include "scratch/baseline.h"
#include "scratch/replay.h"
#include "scratch/squash_files.h"
#include "sql/quoting.h"

namespace quillfen {
namespace {

// The part after the last slash: "db/0003.xml" gives "0003.xml", and a path without a slash comes
// back whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status Refused(const std::string& text) {
  return Status(ErrorKind::kRefused, text);
}

// The schemas the originals leave, before and after the later files.
struct Originals {
  // What the baseline's up has to reproduce, and what the candidates are built from.
  Schema upto;
  // What the later files have to give again when they run on the baseline.
  Schema after;
};

// The tables of `schema` that hold a row on `db`.
Result<std::vector<std::string>> TablesWithRows(MigInterface& db,
                                                const Schema& schema) {
  std::vector<std::string> full;
  for (const SchemaTable& t : schema.tables) {
    if (!t.virtual_module.empty()) continue;
    // One row is enough to know that the table is not empty, so nothing is counted; an empty table
    // gives no value.
    QF_ASSIGN_OR_RETURN(
        std::optional<std::string> row,
        db.CatalogueConnection()->QueryValue(
            "SELECT 1 FROM " +
            sql::Quoted(t.name, FactsOf(schema.db_type).quote) + " LIMIT 1"));
    if (row.has_value()) full.push_back(t.name);
  }
  return full;
}

// Both halves run on the same scratch database, the later files on top of the originals, as on a
// real target. The database is dropped on return, whether by success, error or refusal; only the
// two schemas leave.
Result<Originals> ReplayOriginals(ScratchServer& server,
                                  const std::vector<ReplayFile>& originals,
                                  const std::vector<ReplayFile>& later,
                                  const RunSafety& safety) {
  QF_ASSIGN_OR_RETURN(std::unique_ptr<ScratchDatabase> scratch,
                      server.Create());
  MigInterface& db = scratch->session();
  QF_RETURN_IF_ERROR(
      ReplayUp(db, safety, originals).WithPrefix("On the scratch database, "));
  QF_ASSIGN_OR_RETURN(Schema upto, scratch->ReadSchema());
  // Has to come before the later files run: rows they insert are no obstacle, since those files
  // stay and insert them again.
  QF_ASSIGN_OR_RETURN(std::vector<std::string> full, TablesWithRows(db, upto));
  if (!full.empty()) {
    std::string names;
    for (const std::string& t : full) names += (names.empty() ? "" : ", ") + t;
    return Refused(
        "The migrations to squash leave rows in " +
        std::to_string(full.size()) +
        (full.size() == 1 ? " table" : " tables") + " (" + names +
        "), which a baseline of their schema would not insert: nothing was "
        "squashed.\nSquash up to a version before the migrations that insert "
        "data, or move that data into a migration after the squash.");
  }
  QF_RETURN_IF_ERROR(
      ReplayUp(db, safety, later).WithPrefix("On the scratch database, "));
  QF_ASSIGN_OR_RETURN(Schema after, scratch->ReadSchema());
  return Originals{std::move(upto), std::move(after)};
}

// Refusal when `got` is not `want` (compared as dumps), naming the
// differences under `what`.
Status SameDump(const Schema& want, const Schema& got, const std::string& what,
                const std::string& want_label, const std::string& got_label) {
  // The dumps alone decide; CompareSchemas only explains. It can find nothing where the dumps
  // differ, hence the fixed line about column order below, without which the refusal would list no
  // reason.
  if (DumpText(want) == DumpText(got)) return Status::Ok();
  std::vector<SchemaDifference> d = CompareSchemas(want, got);
  std::string lines = DifferenceLines(d, want_label, got_label, "  ");
  if (d.empty()) lines = "  the same objects, with columns in another order\n";
  return Refused(what + "; nothing was squashed:\n" + lines);
}

// The proof of `baseline` on a new scratch database.
Status Prove(ScratchServer& server, const ReplayFile& baseline,
             const std::vector<ReplayFile>& later, const Originals& originals,
             const RunSafety& safety) {
  // A database of its own, because the first one already holds what the originals and later files
  // made.
  QF_ASSIGN_OR_RETURN(std::unique_ptr<ScratchDatabase> scratch,
                      server.Create());
  MigInterface& db = scratch->session();
  // Read rather than assumed, so the down is measured against what this database really held
  // before the up.
  QF_ASSIGN_OR_RETURN(Schema empty, scratch->ReadSchema());
  // Recasts a failed section as kRefused whatever its own kind was, since a baseline that does not
  // run must let Squash go on to the next candidate.
  auto step = [&](Direction d) {
    Status s = ReplayStep(db, safety, baseline, d);
    if (s.ok()) return s;
    return Refused("The baseline's " + std::string(DirectionWord(d)) +
                   " section fails on a scratch database; nothing was "
                   "squashed:\n  " +
                   s.message());
  };
  QF_RETURN_IF_ERROR(step(Direction::kUp));
  QF_ASSIGN_OR_RETURN(Schema made, scratch->ReadSchema());
  QF_RETURN_IF_ERROR(SameDump(originals.upto, made,
                              "The baseline does not make the schema of the "
                              "migrations it would replace",
                              "the migrations", "the baseline"));
  QF_RETURN_IF_ERROR(step(Direction::kDown));
  QF_ASSIGN_OR_RETURN(Schema dropped, scratch->ReadSchema());
  QF_RETURN_IF_ERROR(SameDump(empty, dropped,
                              "The baseline's down does not remove what its "
                              "up makes",
                              "before the up", "after the down"));
  // The down has just removed everything, and the later files need the baseline's schema to run
  // on. This also shows that the up works again after its down.
  QF_RETURN_IF_ERROR(step(Direction::kUp));
  Status rest = ReplayUp(db, safety, later);
  if (!rest.ok()) {
    // Refused too, not passed on as a database error: these files already ran on the originals, so
    // the baseline is what differs, and another candidate may do better.
    return Refused(
        "The migrations after the squash fail on the baseline; nothing was "
        "squashed:\n  " +
        rest.message());
  }
  QF_ASSIGN_OR_RETURN(Schema after, scratch->ReadSchema());
  return SameDump(originals.after, after,
                  "The migrations after the squash make another schema on "
                  "the baseline than on the originals",
                  "on the originals", "on the baseline");
}

// `m` as its file holds it: encoded, then read back as a run reads it.
Result<ReplayFile> AsFile(const MigrationFiles& files, const std::string& path,
                          const Migration& m, std::string* bytes) {
  *bytes =
      files.format() == DocumentFormat::kJson ? EncodeJson(m) : EncodeXml(m);
  ReplayFile file;
  file.path = path;
  // The checksum is taken from the very bytes that will be written, so the record matches the file
  // on disk. Decoding them also means that the proof runs what a later run will read.
  QF_ASSIGN_OR_RETURN(file.migration,
                      files.Decode(path, *bytes, &file.checksum));
  return file;
}

}  // namespace

Result<SquashResult> Squash(ScratchServer& server, const MigrationFiles& files,
                            const std::string& directory,
                            const std::string& upto, const RunSafety& safety,
                            Console& console) {
  Result<std::vector<std::string>> named =
      files.checkMigrationFilesExists({upto});
  if (!named.ok()) {
    return Status(ErrorKind::kFile,
                  "No migration file for version " + upto + ": " +
                      files.PathOf(files.VersionOfWord(upto)));
  }
  const std::string upto_path = named->front();
  QF_ASSIGN_OR_RETURN(std::vector<std::string> listed,
                      files.migrationFiles(Direction::kUp));
  std::vector<std::string> original_paths, later_paths;
  // Compared as strings, with the chosen file itself among the originals. For "m/1", "m/2" and
  // "m/3" squashed up to "m/2", the first two are originals and "m/3" is later.
  for (const std::string& path : listed) {
    (path <= upto_path ? original_paths : later_paths).push_back(path);
  }
  QF_ASSIGN_OR_RETURN(std::vector<ReplayFile> originals,
                      LoadReplayFiles(files, original_paths));
  QF_ASSIGN_OR_RETURN(std::vector<ReplayFile> later,
                      LoadReplayFiles(files, later_paths));
  // The chosen file can exist and still not be among those listed. The empty test comes first
  // because back() needs an element.
  if (originals.empty() || originals.back().path != upto_path) {
    return Status(ErrorKind::kFile, upto_path + " is no migration file.");
  }
  const ReplayFile& last = originals.back();
  const std::string version = last.migration.ID;
  // The baseline carries this version and is written to upto_path, so the two must lead to each
  // other.
  if (files.PathOf(version) != upto_path) {
    return Refused(upto_path + " holds version " + version +
                   ", which its name does not give: the baseline would not "
                   "stand in its place. Nothing was squashed.");
  }
  const std::string squash_dir = SquashDirectory(directory, version);
  // Checked before the replays, so that a repeated squash is refused before any scratch database
  // is made.
  if (PathExists(squash_dir)) {
    return Refused(squash_dir + " exists already: version " + version +
                   " was squashed before. Nothing was squashed.");
  }
  console.PrintStatus(Label::kInfo, "Replaying the " +
                                        std::to_string(originals.size()) +
                                        " migrations up to " + version +
                                        " on a scratch database...");
  console.Flush();
  QF_ASSIGN_OR_RETURN(Originals made,
                      ReplayOriginals(server, originals, later, safety));

  std::vector<Migration> candidates;
  if (std::optional<Migration> neutral = NeutralBaseline(version, made.upto)) {
    candidates.push_back(std::move(*neutral));
  }
  // Added in every case and last, so there are one or two candidates, and the loop below runs at
  // least once and sets proof.
  candidates.push_back(SqlBaseline(version, made.upto));
  console.PrintStatus(Label::kInfo,
                      "Proving the baseline on a second scratch database...");
  console.Flush();
  Status proof;
  std::string bytes;
  ReplayFile baseline;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    QF_ASSIGN_OR_RETURN(baseline,
                        AsFile(files, upto_path, candidates[i], &bytes));
    proof = Prove(server, baseline, later, made, safety);
    // Only a refusal moves on. If the neutral baseline is refused at i = 0 and the SQL one passes
    // at i = 1, baseline and bytes hold the SQL one afterwards. If the last candidate is refused,
    // its refusal is what Squash returns.
    if (proof.ok() || proof.kind() != ErrorKind::kRefused) break;
  }
  if (!proof.ok()) return proof;

  // Two checksums: that of the new baseline, then that of the original whose path it takes.
  SquashRecord record{
      FileName(upto_path), baseline.checksum, last.checksum, {}};
  for (const ReplayFile& f : originals) {
    record.versions.push_back(f.migration.ID);
  }
  // The bytes are those of the candidate that passed, written as they were proved and not encoded
  // again.
  QF_RETURN_IF_ERROR(MoveSquashedFiles({SquashedDirectory(directory),
                                        squash_dir, SquashRecordJson(record),
                                        original_paths, upto_path, bytes}));
  return SquashResult{upto_path, squash_dir, originals.size(),
                      baseline.migration.Up.CreateTable.size() == 1};
}

}  // namespace quillfen
