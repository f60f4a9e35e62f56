// Any text as the configuration file, in the form its name gives:
// quillfen.conf.json, else quillfen.conf.xml (cli/config_file.h). Both are
// read through the file reader, so the file's bytes reach the decoders as
// a user's file would; the decoders' invariants hold either way, and the
// file reader says no more and no less than the decoder.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cli/config_file.h"
#include "common/document_format.h"
#include "fuzz/document_checks.h"

namespace quillfen::fuzz {
namespace {

// A directory of our own under $TMPDIR (else /tmp), made once and removed
// at exit; the process works in it only for one call of the reader.
const std::string& WorkDir();

void RemoveWorkDir() {
  ::unlink((WorkDir() + "/" + cli::kJsonConfigFile).c_str());
  ::unlink((WorkDir() + "/" + cli::kXmlConfigFile).c_str());
  ::rmdir(WorkDir().c_str());
}

const std::string& WorkDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/quillfen-fuzz-conf.XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return name;
  }();
  static const bool removed_at_exit = std::atexit(RemoveWorkDir) == 0;
  (void)removed_at_exit;
  return dir;
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  FUZZ_CHECK(out.good());
}

// Reads the configuration file left in WorkDir() as quillfen does, from
// inside it, and goes back to where the process was.
Status ReadConfigFile(Config* c, DocumentFormat* format) {
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(home >= 0);
  FUZZ_CHECK(::chdir(WorkDir().c_str()) == 0);
  Status s = cli::checkConfigFileExists(c, format);
  FUZZ_CHECK(::fchdir(home) == 0);
  return s;
}

// The file reader agrees with the decoder of the file's form: the same
// record, or its message behind "configuration file unusable: <file>: ".
void CheckFileReader(std::string_view text, bool json) {
  const std::string name = json ? cli::kJsonConfigFile : cli::kXmlConfigFile;
  const std::string other = json ? cli::kXmlConfigFile : cli::kJsonConfigFile;
  ::unlink((WorkDir() + "/" + other).c_str());
  WriteFile(WorkDir() + "/" + name, text);
  Config from_file, decoded;
  DocumentFormat format = json ? DocumentFormat::kXml : DocumentFormat::kJson;
  const Status s = ReadConfigFile(&from_file, &format);
  const Status want =
      json ? DecodeJson(text, &decoded) : DecodeXml(text, &decoded);
  FUZZ_CHECK(format == (json ? DocumentFormat::kJson : DocumentFormat::kXml));
  FUZZ_CHECK(s.ok() == want.ok());
  if (s.ok()) {
    FUZZ_CHECK(from_file == decoded);
  } else {
    FUZZ_CHECK(s.kind() == ErrorKind::kConfigFile);
    FUZZ_CHECK(s.message() ==
               "configuration file unusable: " + name + ": " + want.message());
  }
}

}  // namespace
}  // namespace quillfen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::CheckJsonDocument<Config>(text);
  fuzz::CheckXmlDocument<Config>(text);
  fuzz::CheckFileReader(text, /*json=*/true);
  fuzz::CheckFileReader(text, /*json=*/false);
  return 0;
}
