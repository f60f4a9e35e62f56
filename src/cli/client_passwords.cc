/*
 * Looks for the environment variables first, then for .pgpass in the home directory; an unknown
 * (empty) home counts as no file.
 */
#include "cli/client_passwords.h"

#include <string>

#include "platform/environment.h"
#include "platform/files.h"

namespace quillfen::cli {

bool PostgresMayReadPassword(const Environment& env) {
  for (const char* name : {"PGPASSWORD", "PGPASSFILE", "PGSERVICE"}) {
    if (Get(env, name)) return true;
  }
  const std::string home = HomeDirectory(env);
  return !home.empty() && PathExists(home + "/.pgpass");
}

}  // namespace quillfen::cli
