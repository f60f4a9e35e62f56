// The settings record. Every field of the file is text; its file form is
// the configuration file. Field order is the file order.
#ifndef QUILLFEN_COMMON_CONFIG_H_
#define QUILLFEN_COMMON_CONFIG_H_

#include <string>
#include <vector>

#include "common/postgres_option.h"

namespace quillfen {

struct Config {
  std::string AutoAddColumns;
  std::string AutoCreate;  // "true" or "false": -autoCreate
  std::string DbHostname;
  std::string DbName;
  std::string DbPassword;
  std::string DbPort;
  std::string DbType;
  std::string DbUsername;
  std::string IndexPrefix;
  std::string IndexSuffix;
  std::string MigrationDirectory;
  std::string MigrationFileExtension;
  std::string MigrationFilePrefix;
  std::string MigrationOutputFormat;
  std::string MigrationTableName;
  // PostgreSQL: the schema of the run's search_path and of the history,
  // checksum and lock tables; "" for the connection's own search_path.
  std::string Schema;
  std::string SslMode;      // TLS to the server: "" leaves the client's own
  std::string SslRootCert;  // the CA file for verify-ca and verify-full
  std::string StoreDirectSQL;
  // The further libpq options of a postgres:// URL (application_name,
  // options, target_session_attrs, ...), which PostgreSQL connections pass
  // on over their own; never part of the configuration file.
  std::vector<PostgresOption> LibpqOptions;
  bool operator==(const Config&) const = default;
};

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_CONFIG_H_
