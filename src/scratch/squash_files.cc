/*
 * Carries out a squash on disk so that a failure at any move can be rolled back. MoveSquashedFiles
 * works in a fixed order and knows at each point how many originals have moved; its undo step
 * hands that number to MoveBack. If an original cannot return, the directory and record are kept,
 * because the file is still in there.
 */
#include "scratch/squash_files.h"

#include "platform/files.h"

namespace quillfen {
namespace {

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves the originals [0, moved) back; the text of those that could not be.
std::string MoveBack(const SquashMoves& moves, std::size_t moved) {
  std::string stuck;
  for (std::size_t i = 0; i < moved; ++i) {
    const std::string& original = moves.originals[i];
    // A failure does not end the loop, so as many originals as possible return.
    Status back =
        MoveFileNoReplace(moves.squash_dir + FileName(original), original);
    if (!back.ok()) stuck += "\n  " + original + " is in " + moves.squash_dir;
  }
  return stuck;
}

}  // namespace

Status MoveSquashedFiles(const SquashMoves& moves) {
  if (!PathExists(moves.squashed)) {
    QF_RETURN_IF_ERROR(MakeDirectory(moves.squashed));
  }
  QF_RETURN_IF_ERROR(MakeDirectory(moves.squash_dir));
  const std::string record_path = moves.squash_dir + "squash.json";
  auto undo = [&](const Status& why, std::size_t moved) {
    const std::string stuck = MoveBack(moves, moved);
    if (stuck.empty()) {
      // The record goes first, leaving the directory empty for its own removal.
      RemovePath(record_path);
      RemovePath(moves.squash_dir);
      return why.WithPrefix("Nothing was squashed: ");
    }
    return Status(ErrorKind::kFile,
                  "The squash stopped half-way: " + why.message() +
                      "\nThese originals could not be moved back:" + stuck);
  };
  Status s = WriteFileAtomic(record_path, moves.record, false);
  if (!s.ok()) return undo(s, 0);
  for (std::size_t i = 0; i < moves.originals.size(); ++i) {
    const std::string& original = moves.originals[i];
    s = MoveFileNoReplace(original, moves.squash_dir + FileName(original));
    // Originals 0 to i - 1 have moved and this one has not: a failure at i = 2 takes back two.
    if (!s.ok()) return undo(s, i);
  }
  // Comes after the moves because its path is that of the last original, and false forbids
  // replacing a file there.
  s = WriteFileAtomic(moves.baseline_path, moves.baseline, false);
  if (!s.ok()) return undo(s, moves.originals.size());
  return Status::Ok();
}

}  // namespace quillfen
