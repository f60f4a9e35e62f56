/*
 * Opens the servers' client libraries at run time and fills one table of function pointers for
 * each. LoadPq and LoadMariaDb open a library and look up name after name, giving up at the first
 * that is missing. Pq and MariaDb keep the outcome of one such load, failures included, for the
 * whole process.
 */
#include "dbclient/client_library.h"

#include <dlfcn.h>

#include <string>

#include "common/db_type.h"

namespace quillfen {

namespace {

// Call it straight after the dlopen or dlsym that failed: dlerror() gives the latest failure's
// text and clears it.
Status CannotLoad(std::string_view what, const char* library) {
  const char* reason = dlerror();
  return Status(ErrorKind::kDatabase,
                "cannot load the " + std::string(what) + " client library " +
                    library + ": " +
                    (reason != nullptr ? reason : "unknown error"));
}

// The handle is never closed: the connections' functions live in it until
// the process ends.
void* Open(const char* library) {
  // RTLD_NOW makes unresolved symbols fail here rather than in a later call.
  return dlopen(library, RTLD_NOW | RTLD_LOCAL);
}

template <typename Function>
bool Resolve(void* handle, const char* name, Function& out) {
  // Clears older error text, so CannotLoad reports this lookup's own.
  dlerror();
  out = reinterpret_cast<Function>(dlsym(handle, name));
  return out != nullptr;
}

// Uses the caller's `handle`, `api`, `what` and `library`, and returns from it on failure.
#define QF_RESOLVE(name) \
  if (!Resolve(handle, #name, api.name)) return CannotLoad(what, library);

}  // namespace

Result<PqApi> LoadPq(const char* library) {
  const std::string_view what = FactsOf(DbType::kPostgres).client_name;
  void* handle = Open(library);
  if (handle == nullptr) return CannotLoad(what, library);
  PqApi api;
  QF_PQ_FUNCTIONS(QF_RESOLVE)
  return api;
}

Result<MariaDbApi> LoadMariaDb(const char* library) {
  const std::string_view what = FactsOf(DbType::kMySQL).client_name;
  void* handle = Open(library);
  if (handle == nullptr) return CannotLoad(what, library);
  MariaDbApi api;
  QF_MARIADB_FUNCTIONS(QF_RESOLVE)
  return api;
}

#undef QF_RESOLVE

Result<const PqApi*> Pq() {
  // Initialised once, thread-safely, and never changed afterwards.
  static const Result<PqApi> loaded =
      LoadPq(std::string(FactsOf(DbType::kPostgres).client_library).c_str());
  if (!loaded.ok()) return loaded.status();
  return &*loaded;
}

Result<const MariaDbApi*> MariaDb() {
  static const Result<MariaDbApi> loaded =
      LoadMariaDb(std::string(FactsOf(DbType::kMySQL).client_library).c_str());
  if (!loaded.ok()) return loaded.status();
  return &*loaded;
}

}  // namespace quillfen
