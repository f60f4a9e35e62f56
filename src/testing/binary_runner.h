// Runs the built quillfen binary as a user would: in a working directory,
// with given arguments and standard input, capturing both output streams
// and the exit status.
#ifndef QUILLFEN_TESTING_BINARY_RUNNER_H_
#define QUILLFEN_TESTING_BINARY_RUNNER_H_

#include <string>
#include <vector>

namespace quillfen::testing {

struct RunOutput {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;         // working directory; "" keeps the current one
  std::string stdin_text;  // fed to standard input, then end of input
  std::string argv0;       // argument 0; "" means the binary's path
  // The child's environment is the parent's with these changes: NAME=VALUE
  // sets NAME (in place of the parent's NAME), a bare NAME removes it.
  std::vector<std::string> env;
  bool one_stream = false;  // standard error into `out` too, as with 2>&1
  // Standard output on a pseudo-terminal in raw mode (line ends stay as
  // written); `out` is what the terminal received.
  bool out_terminal = false;
};

// `binary` is the executable's path; `args` excludes argument 0.
RunOutput RunBinary(const std::string& binary,
                    const std::vector<std::string>& args,
                    const RunOptions& options = {});

#ifdef QUILLFEN_BINARY
// The quillfen binary of this build (e2e tests are compiled with its path).
inline RunOutput RunQuillfen(const std::vector<std::string>& args,
                             const RunOptions& options = {}) {
  return RunBinary(QUILLFEN_BINARY, args, options);
}
#endif

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_BINARY_RUNNER_H_
