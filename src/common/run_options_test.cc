#include "common/run_options.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// The settings a session connects with: the default DbPort, which is
// MySQL's, is no port given; any port that came from a source is kept.
TEST(ConnectionConfigTest, OnlyAGivenPortIsKept) {
  RunOptions options;
  options.config.DbPort = "3306";
  for (DbType type : {DbType::kMySQL, DbType::kPostgres}) {
    SCOPED_TRACE(DbTypeName(type));
    options.db_type = type;
    options.port_given = false;
    EXPECT_EQ(ConnectionConfig(options).DbPort, "");
    EXPECT_EQ(PortToKeep(options), FactsOf(type).standard_port);
    options.port_given = true;
    EXPECT_EQ(ConnectionConfig(options).DbPort, "3306");
    EXPECT_EQ(PortToKeep(options), "3306");
  }
}

}  // namespace
}  // namespace quillfen
