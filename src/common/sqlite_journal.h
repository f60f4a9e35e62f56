// How a SQLite connection that writes keeps its rollback journal.
#ifndef QUILLFEN_COMMON_SQLITE_JOURNAL_H_
#define QUILLFEN_COMMON_SQLITE_JOURNAL_H_

namespace quillfen {

enum class SqliteJournal {
  // A file in DELETE mode is written in PERSIST mode while the connection
  // is open and set back to DELETE before it closes; a file in WAL mode
  // stays in it, with synchronous FULL.
  kAuto,
  // The file is put in WAL mode (and stays in it), synchronous FULL.
  kWal,
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_SQLITE_JOURNAL_H_
