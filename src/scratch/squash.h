// Squash: the migrations up to a version replaced by one baseline of that
// version that makes their schema, once scratch databases have shown that
// it does, and that the later migrations run on it as on the originals.
#ifndef QUILLFEN_SCRATCH_SQUASH_H_
#define QUILLFEN_SCRATCH_SQUASH_H_

#include <string>

#include "common/console.h"
#include "common/document_format.h"
#include "common/status.h"
#include "document/migration_file.h"
#include "scratch/scratch_server.h"
#include "session/mig_interface.h"

namespace quillfen {

struct SquashResult {
  std::string baseline;      // its path: the path of UPTO's original
  std::string squashed_to;   // the directory the originals went to
  std::size_t replaced = 0;  // how many originals
  bool neutral = false;      // written as neutral records, not SQL
};

// Squashes the migration files of `files` (in `directory`,
// MigrationDirectory) up to and including the one `upto` names (a version
// typed as up takes it):
//   1. the originals are replayed on a scratch database, and then the
//      files after UPTO;
//   2. a baseline of version UPTO is made from the schema the originals
//      left (NeutralBaseline where it can express it, else SqlBaseline),
//      encoded as its file will be and read back;
//   3. on a second scratch database the baseline's up must make exactly
//      the originals' dump, its down must leave the dump of the empty
//      database, and after a second up the later files must give the
//      dump they gave on the originals (a neutral baseline that fails is
//      replaced by the SQL one and proved again);
//   4. only then are the originals moved, never replacing anything, into
//      squashed/UPTO/ with the SquashRecord (squash.json), and the baseline
//      written where UPTO's original was. Should a move fail, the files
//      moved so far are moved back.
// Progress goes to `console` in [INFO] lines. Refuses (kRefused, nothing
// moved) when UPTO's file name and version differ, squashed/UPTO/ exists,
// the originals leave rows in any table (the baseline would not make
// them), or the proof fails (naming each difference). Fails (kFile) for
// an UPTO that names no file and on file errors, and with the database's
// errors; a migration that fails on a scratch database is named.
Result<SquashResult> Squash(ScratchServer& server, const MigrationFiles& files,
                            const std::string& directory,
                            const std::string& upto, const RunSafety& safety,
                            Console& console);

}  // namespace quillfen

#endif  // QUILLFEN_SCRATCH_SQUASH_H_
