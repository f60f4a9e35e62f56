// A fresh directory under the system temp dir, removed with everything in it
// when the object goes away (also when an assertion failed).
#ifndef QUILLFEN_TESTING_TEMP_DIR_H_
#define QUILLFEN_TESTING_TEMP_DIR_H_

#include <string>

namespace quillfen::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes a file inside the directory (creating sub-directories).
  void Write(const std::string& name, const std::string& content) const;
  // Whole content of a file inside the directory; "" when missing.
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace quillfen::testing

#endif  // QUILLFEN_TESTING_TEMP_DIR_H_
