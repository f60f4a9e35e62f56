/*
 * Makes a uniquely named directory, reads and writes files by name inside it, and deletes the
 * whole tree on destruction.
 */
#include "testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillfen::testing {

TempDir::TempDir() {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "quillfen-test-XXXXXX")
          .string();
  // mkdtemp writes the chosen name over the X's in tmpl itself.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports file system errors without throwing; an exception leaving a
  // destructor would end the program.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = File(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream f(File(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace quillfen::testing
