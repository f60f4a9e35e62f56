// Test fixture for the command line: a fresh working directory (the process
// changes into it and back), a fixed clock, and helpers that run the entry
// point in process with given arguments and standard input.
#ifndef QUILLFEN_CLI_CLI_TEST_SUPPORT_H_
#define QUILLFEN_CLI_CLI_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/settings.h"
#include "testing/captured_console.h"
#include "testing/temp_dir.h"

namespace quillfen::cli {

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class WorkingDirTest : public ::testing::Test {
 protected:
  WorkingDirTest() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "chdir failed";
  }
  ~WorkingDirTest() override {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) std::abort();
  }

  // Runs the entry point; `args` excludes argument 0.
  RunResult Run(const std::vector<std::string>& args,
                const std::string& input = "",
                const std::string& argv0 = "/usr/bin/quillfen",
                const Environment& env = {}) {
    std::vector<const char*> argv{argv0.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    FixedClock clock(testing::kFixedTime);
    RunResult r;
    r.exit_code = cli::Run(static_cast<int>(argv.size()), argv.data(), in, out,
                           err, clock, env);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // Resolves settings for `args` (argument 0 excluded).
  Result<Settings> Resolve(const std::vector<std::string>& args,
                           const std::string& input = "",
                           const Environment& env = {}) {
    std::vector<std::string> argv{"quillfen"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::istringstream in(input);
    console_.Clear();
    return initializeDefaults(argv, in, console_.console(), env);
  }

  testing::TempDir dir_;
  testing::CapturedConsole console_;

 private:
  std::string saved_;
};

// ESC-framed status lines as the console writes them, with line end.
inline std::string StatusLine(Label label, const std::string& message) {
  return Framed(label, message) + "\n";
}

}  // namespace quillfen::cli

#endif  // QUILLFEN_CLI_CLI_TEST_SUPPORT_H_
