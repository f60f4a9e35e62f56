#include "dbclient/mariadb_tls_first.h"

#include <errmsg.h>
#include <mysql/plugin_auth.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>

namespace quillfen {
namespace {

// An authentication plugin as the library lays it out (mysql/client_plugin.h:
// its common header, then the method).
struct AuthenticationPlugin {
  int type;
  unsigned interface_version;
  const char* name;
  const char* author;
  const char* desc;
  unsigned version[3];
  const char* license;
  void* mysql_api;
  int (*init)(char*, size_t, int, va_list);
  int (*deinit)();
  int (*options)(const char* option, const void*);
  int (*authenticate_user)(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql);
};
constexpr int kAuthenticationPluginType = 2;
constexpr unsigned kAuthenticationInterfaceVersion = 0x0100;

constexpr char kPluginName[] = "quillfen_tls_before_login";
constexpr char kNoTlsMessage[] =
    "the server does not offer TLS; nothing was sent to it (no user name, "
    "no password)";

void SetError(MYSQL* mysql, unsigned code, const char* message) {
  mysql->net.last_errno = code;
  std::strncpy(mysql->net.last_error, message,
               sizeof mysql->net.last_error - 1);
  mysql->net.last_error[sizeof mysql->net.last_error - 1] = '\0';
  std::memcpy(mysql->net.sqlstate, "HY000", 6);
}

int TlsBeforeLogin(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
  if ((mysql->server_capabilities & CLIENT_SSL) == 0) {
    SetError(mysql, CR_SSL_CONNECTION_ERROR, kNoTlsMessage);
    return CR_ERROR;
  }
  // The reply to the greeting, with no login in it; the library sets up
  // TLS before it sends it.
  static const unsigned char kNothing[1] = {0};
  if (vio->write_packet(vio, kNothing, 0) != 0) return CR_ERROR;
  // Encrypted now: the user's own method may follow, whichever it is.
  Result<const MariaDbApi*> my = MariaDb();
  if (!my.ok() || (*my)->mysql_get_ssl_cipher(mysql) == nullptr ||
      (*my)->mysql_options(mysql, MARIADB_OPT_RESTRICTED_AUTH, nullptr) != 0) {
    SetError(mysql, CR_SSL_CONNECTION_ERROR,
             "TLS was not set up before the login");
    return CR_ERROR;
  }
  return CR_OK;
}

// Handed to the library, which keeps the pointer for the rest of the
// process; never changed.
AuthenticationPlugin plugin = {
    kAuthenticationPluginType,
    kAuthenticationInterfaceVersion,
    kPluginName,
    "quillfen",
    "sets up TLS before the login",
    {1, 0, 0},
    "GPL",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    TlsBeforeLogin,
};

Status Register(const MariaDbApi& my, MYSQL* db) {
  if (my.mysql_client_register_plugin(
          db, reinterpret_cast<st_mysql_client_plugin*>(&plugin)) != nullptr) {
    return Status::Ok();
  }
  return Status(
      ErrorKind::kTls,
      std::string("cannot set up TLS before the login: ") + my.mysql_error(db));
}

}  // namespace

Status LogInOnlyOverTls(const MariaDbApi& my, MYSQL* db) {
  // Once per process: the library keeps its plugins until the end.
  static const Status registered = Register(my, db);
  if (!registered.ok()) return registered;
  // Until the plugin has run, no other method may: a greeting that lists
  // no login methods makes the library skip the first one it was given and
  // reply with its built-in one.
  if (my.mysql_options(db, MYSQL_DEFAULT_AUTH, kPluginName) != 0 ||
      my.mysql_options(db, MARIADB_OPT_RESTRICTED_AUTH, kPluginName) != 0) {
    return Status(ErrorKind::kTls,
                  "cannot set up TLS before the login: the client library "
                  "refused the login method");
  }
  return Status::Ok();
}

}  // namespace quillfen
