// The file moves that end a squash: originals into their squash directory
// beside the record, the baseline into the place of the last of them.
#ifndef QUILLFEN_SCRATCH_SQUASH_FILES_H_
#define QUILLFEN_SCRATCH_SQUASH_FILES_H_

#include <string>
#include <vector>

#include "common/status.h"

namespace quillfen {

struct SquashMoves {
  std::string squashed;    // <directory>squashed/ (made when missing)
  std::string squash_dir;  // <directory>squashed/<version>/ (must be new)
  std::string record;      // the squash.json text
  std::vector<std::string> originals;  // paths, each moved under its name
  std::string baseline_path;           // where the baseline goes
  std::string baseline;                // its bytes
};

// Makes the squash directory, writes the record there, moves the originals
// into it and writes the baseline, in that order, nothing ever replaced.
// When a step fails, what was done is undone as far as it can be (the
// originals moved back, the record and the directory removed) and the
// failure returned (kFile), saying where any original stayed.
Status MoveSquashedFiles(const SquashMoves& moves);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_SQUASH_FILES_H_
