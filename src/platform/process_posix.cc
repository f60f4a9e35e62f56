/*
 * Asks the system for the host name and process id on each call.
 */
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "platform/process.h"

namespace quillfen {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero and ends a name that fills the rest.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return std::string(name, strnlen(name, sizeof name - 1));
}

long ProcessId() { return static_cast<long>(getpid()); }

}  // namespace quillfen
