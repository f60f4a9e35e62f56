#include "generator/raw_sql.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace quillfen {
namespace {

constexpr const char* kWhiteSpace = " \t\n\r\v\f";

std::string TrimWhiteSpace(const std::string& s) {
  size_t begin = s.find_first_not_of(kWhiteSpace);
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(kWhiteSpace);
  return s.substr(begin, end - begin + 1);
}

// std::cin reads through the C stdin stream, whose end-of-file and error
// indicators outlive the iostream state: they must be asked and cleared there.
bool IsStdin(const std::istream& in) { return &in == &std::cin; }

bool ReadFailed(const std::istream& in) {
  return in.bad() || (IsStdin(in) && std::ferror(stdin));
}

void ClearEndOfInput(std::istream& in) {
  in.clear();
  if (IsStdin(in)) std::clearerr(stdin);
}

// Lines keep their line breaks (as "\n"): a "--" comment then ends with
// its line instead of swallowing every line after it.
Result<std::string> ReadSection(std::istream& in) {
  std::string localSql;
  std::string line;
  errno = 0;
  while (std::getline(in, line)) {
    // getline stops at "\n"; a "\r" before it belongs to the line end.
    if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    localSql += line;
    localSql += '\n';
  }
  if (ReadFailed(in)) {
    const int error = errno;
    return Status(ErrorKind::kInput, std::string("read standard input: ") +
                                         (error != 0 ? std::strerror(error)
                                                     : "input/output error"));
  }
  return TrimWhiteSpace(localSql);
}

}  // namespace

Status fnSql(Console& console, std::istream& in, Migration& mig) {
  console.Print(
      "Hint : Type as many lines as you want, when you want to finish ^D (non "
      "Windows) or ^X (Windows)");
  console.Print("Enter SQL statements for Up section of migration");
  console.Flush();
  Result<std::string> up = ReadSection(in);
  if (!up.ok()) return up.status();
  mig.Up.Sql = std::move(*up);

  ClearEndOfInput(in);
  console.Print("Now enter SQL statements for Down section of migration");
  console.Flush();
  Result<std::string> down = ReadSection(in);
  if (!down.ok()) return down.status();
  mig.Down.Sql = std::move(*down);
  return Status::Ok();
}

}  // namespace quillfen
