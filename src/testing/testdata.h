// Sample files under testdata/ for tests (compiled with QUILLFEN_SOURCE_DIR).
#ifndef QUILLFEN_TESTING_TESTDATA_H_
#define QUILLFEN_TESTING_TESTDATA_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"

namespace quillfen::testing {

// Content of testdata/<name>; fails the test when it cannot be read.
inline std::string Testdata(const std::string& name) {
  Result<std::string> text =
      ReadWholeFile(std::string(QUILLFEN_SOURCE_DIR) + "/testdata/" + name);
  EXPECT_TRUE(text.ok()) << text.status().message();
  return text.ok() ? *text : std::string();
}

// The usage listing written for argument 0 `argv0`.
inline std::string UsageListingFor(const std::string& argv0) {
  return "Usage of " + argv0 + ":\n" + Testdata("usage_flags.txt");
}

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_TESTDATA_H_
