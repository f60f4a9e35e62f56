// Test fixture for the generator: a temp migration directory, a fixed clock
// (2015-02-17 10:30:00), a captured console and default settings.
#ifndef QUILLFEN_GENERATOR_GENERATOR_TEST_SUPPORT_H_
#define QUILLFEN_GENERATOR_GENERATOR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "datatypes/catalogue.h"
#include "generator/generator.h"
#include "testing/captured_console.h"
#include "testing/temp_dir.h"

namespace quillfen {

// Columns in test failures: "{name, type, notNull, unique, primaryKey,
// default}".
inline void PrintTo(const Column& c, std::ostream* os) {
  *os << "{" << c.FieldName << ", " << c.DataType << ", " << c.NotNull << ", "
      << c.Unique << ", " << c.PrimaryKey << ", " << c.Default << "}";
}

}  // namespace quillfen

namespace quillfen::testing {

inline constexpr const char* kStamp = "20150217103000";

class GeneratorFixture : public ::testing::Test {
 protected:
  GeneratorFixture() {
    config_.DbType = "mysql";
    config_.MigrationDirectory = dir_.path() + "/";
    config_.MigrationFileExtension = "qlfen";
    config_.MigrationOutputFormat = "json";
  }

  // Runs one generation; `input` is what the sql sub-action reads.
  Result<GeneratedMigration> Generate(const std::vector<std::string>& args,
                                      const std::string& input = "") {
    std::istringstream in(input);
    return GenerateFrom(args, in);
  }
  Result<GeneratedMigration> GenerateFrom(const std::vector<std::string>& args,
                                          std::istream& in) {
    const MigrationFiles files(
        config_, ParseDocumentFormat(config_.MigrationOutputFormat)
                     .value_or(DocumentFormat::kJson));
    Generator generator(config_, ParseDbType(config_.DbType).value(), files,
                        catalogue_, console_.clock(), console_.console(), in,
                        options_);
    Result<GeneratedMigration> r = generator.generateMigration(args);
    lastSubAction_ = generator.lSubAction();
    return r;
  }
  // The document of a generation that must succeed.
  Migration Document(const std::vector<std::string>& args,
                     const std::string& input = "") {
    Result<GeneratedMigration> r = Generate(args, input);
    EXPECT_TRUE(r.ok()) << r.status().message();
    return r.ok() ? r->migration : Migration{};
  }

  Config config_;
  GenerateOptions options_;  // -unique, -indexName
  Catalogue catalogue_;
  CapturedConsole console_;
  TempDir dir_;
  std::string lastSubAction_;
};

}  // namespace quillfen::testing

#endif  // QUILLFEN_GENERATOR_GENERATOR_TEST_SUPPORT_H_
