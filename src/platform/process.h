// Who this process is, as another process (or a person reading a lock's
// owner) would tell it apart.
#ifndef QUILLFEN_PLATFORM_PROCESS_H_
#define QUILLFEN_PLATFORM_PROCESS_H_

#include <string>

namespace quillfen {

// The machine's host name ("" when the system will not say).
std::string HostName();
// This process's id.
long ProcessId();

}  // namespace quillfen

#endif  // QUILLFEN_PLATFORM_PROCESS_H_
