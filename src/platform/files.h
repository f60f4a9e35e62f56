// File-system access: existence, directory listing, whole-file read and
// atomic write. POSIX implementation in files_posix.cc.
//
// Error texts name the operation and the path, followed by the system's
// reason in lower case ("read quillfen.conf.json: is a directory",
// "write out/x.json: no such file or directory"). All failures are kFile,
// the system's reason their Status::reason().
#ifndef QUILLFEN_PLATFORM_FILES_H_
#define QUILLFEN_PLATFORM_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quillfen {

// True when any entry (file, directory, symbolic link even when dangling,
// ...) of that name exists.
bool PathExists(const std::string& path);

// Whole content of a regular file (or of one a symbolic link leads to).
// Error text names the operation ("open" or "read") and the path, with the
// system's reason, e.g. "read quillfen.conf.json: is a directory"; anything
// else than a regular file or a directory (a FIFO, a device, a socket) is
// refused without waiting on it: "open <path>: not a regular file".
Result<std::string> ReadWholeFile(const std::string& path);

// Content of a file read to its end, whatever kind it is: a regular file, a
// FIFO or the pipe a shell's process substitution names (opening one waits
// for its writer), a device. Reading stops after `max_bytes` + 1 bytes, so a
// result longer than `max_bytes` says that the file holds more (the rest is
// left unread, and a device that never ends, such as /dev/zero, is no
// danger). A directory is refused ("read <path>: is a directory"); other
// errors as ReadWholeFile's.
Result<std::string> ReadToEnd(const std::string& path, std::size_t max_bytes);

struct DirEntry {
  std::string name;
  // The entry is a directory, or a symbolic link that leads to one.
  bool is_directory = false;
};
// Entries of a directory (without "." and ".."), in no particular order.
// Error text: "list <dir>: <reason>".
Result<std::vector<DirEntry>> ListDirectory(const std::string& dir);

// Writes `content` to a temporary file beside `path` (same directory, name
// starting with "." so listings of migration files never pick it up), syncs
// it, then moves it into place, so `path` holds either its old content or
// the whole new content, never a part. A new file gets mode 0666 less the
// umask; a replaced file keeps its permission bits; when replacing, a
// symbolic link that leads to a file is written through and stays a link. When
// `replace` is false an existing `path` is an error ("write <path>: file
// exists") and stays untouched. The directory is not created. On any failure
// the temporary file is removed. Error text: "write <path>: <reason>".
Status WriteFileAtomic(const std::string& path, std::string_view content,
                       bool replace);

// Makes directory `path` (mode 0777 less the umask); its parent must
// exist. An existing entry of that name is an error ("mkdir <path>: file
// exists"), so a directory made here is known to be new.
Status MakeDirectory(const std::string& path);

// Moves `from` to `to` on the same file system in one step, never
// replacing anything: an existing `to` is an error ("move <from>: file
// exists") and both stay as they were. Error text: "move <from>: <reason>".
Status MoveFileNoReplace(const std::string& from, const std::string& to);

// Removes the file (or the empty directory) `path`. Error text:
// "remove <path>: <reason>".
Status RemovePath(const std::string& path);

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_FILES_H_
