#include "dbclient/postgres_uri.h"

#include <string_view>

#include "dbclient/client_library.h"

namespace quillfen {
namespace {

// libpq's message without what it quotes of the URI: every variable part
// of its messages stands in double quotes, and may be a piece of the
// password when the URI is malformed, so the message ends before the first
// quote.
std::string Unquoted(std::string_view message) {
  message = message.substr(0, message.find('"'));
  while (!message.empty() && (message.back() == ' ' || message.back() == ':' ||
                              message.back() == '\n')) {
    message.remove_suffix(1);
  }
  return message.empty() ? "libpq cannot read it" : std::string(message);
}

}  // namespace

Result<std::vector<PostgresOption>> ParsePostgresUri(const std::string& uri) {
  if (!uri.starts_with("postgres://") && !uri.starts_with("postgresql://")) {
    return Status::Usage("not a postgres:// or postgresql:// URI");
  }
  QF_ASSIGN_OR_RETURN(const PqApi* loaded, Pq());
  const PqApi& pq = *loaded;
  char* error = nullptr;
  PQconninfoOption* parsed = pq.PQconninfoParse(uri.c_str(), &error);
  if (parsed == nullptr) {
    std::string problem =
        error != nullptr ? Unquoted(error) : "out of memory reading the URI";
    if (error != nullptr) pq.PQfreemem(error);
    return Status::Usage(std::move(problem));
  }
  std::vector<PostgresOption> options;
  for (const PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val != nullptr) options.push_back({o->keyword, o->val});
  }
  // The values may hold the password: the copies are the caller's to wipe,
  // libpq's are overwritten before they are freed.
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
    if (o->val != nullptr) {
      for (char* c = o->val; *c != '\0'; ++c) *c = '\0';
    }
  }
  pq.PQconninfoFree(parsed);
  return options;
}

}  // namespace quillfen
