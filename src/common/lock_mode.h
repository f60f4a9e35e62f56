// Which lock keeps other runs out of the history while a run changes it.
#ifndef QUILLFEN_COMMON_LOCK_MODE_H_
#define QUILLFEN_COMMON_LOCK_MODE_H_

namespace quillfen {

enum class LockMode {
  // table on a server that replicates writes to its peers (a Galera node,
  // whose own session locks its peers do not see), session elsewhere.
  kAuto,
  // The database's own lock of one server: an advisory lock (MySQL,
  // PostgreSQL) or a lock on the SQLite file.
  kSession,
  // A row in "<history table>_lock", which holds wherever the row's
  // primary key is enforced, across a cluster too.
  kTable,
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_LOCK_MODE_H_
