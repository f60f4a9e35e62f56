#include "generator/raw_sql.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/utf8.h"
#include "platform/files.h"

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

// A failed read of standard input, with the system's reason.
Status ReadError() {
  const int error = errno;
  return Status(ErrorKind::kInput,
                std::string("read standard input: ") +
                    (error != 0 ? std::strerror(error) : "input/output error"));
}

// `in` up to its end as it stands, but no more than kMaxSectionBytes + 1
// bytes: a longer text is a section too large, and standard input may
// never end (/dev/zero).
Result<std::string> ReadStream(std::istream& in) {
  std::string text;
  char buffer[1 << 16];
  errno = 0;
  while (text.size() <= kMaxSectionBytes) {
    const size_t want =
        std::min(sizeof buffer, kMaxSectionBytes + 1 - text.size());
    in.read(buffer, static_cast<std::streamsize>(want));
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  if (ReadFailed(in)) return ReadError();
  return text;
}

// "<section> section: <name> holds more than 64 MiB, ..." for a text read
// by ReadStream or ReadToEnd that went past the limit.
Status TooLarge(const std::string& name) {
  return Status(ErrorKind::kFile,
                name + " holds more than 64 MiB, the most a section may hold");
}

// Lines keep their line breaks (as "\n"): a "--" comment then ends with
// its line instead of swallowing every line after it. A "\r" before a
// "\n" belongs to the line end.
Result<std::string> ReadSection(std::istream& in, const char* section) {
  QF_ASSIGN_OR_RETURN(std::string text, ReadStream(in));
  if (text.size() > kMaxSectionBytes) {
    return TooLarge("standard input")
        .WithPrefix(std::string("Cannot read the ") + section + " section: ");
  }
  std::string localSql;
  localSql.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = (text)[at];
    if (c == '\r' && at + 1 < text.size() && (text)[at + 1] == '\n') continue;
    localSql += c;
  }
  return TrimWhiteSpace(localSql);
}

// Fails (kFile) when `text` could not be stored as it stands: a NUL byte
// cuts a statement short in every client library, and bytes that are not
// UTF-8 would be replaced in the document.
Status CheckText(const std::string& text, const std::string& name) {
  if (text.find('\0') != std::string::npos) {
    return Status(ErrorKind::kFile, name + " holds a NUL byte");
  }
  for (size_t at = 0; at < text.size();) {
    char32_t code_point;
    const size_t n = DecodeUtf8(std::string_view(text).substr(at), &code_point);
    if (n == 0) {
      return Status(ErrorKind::kFile, name + " is not UTF-8 text (byte " +
                                          std::to_string(at) + ")");
    }
    at += n;
  }
  return Status::Ok();
}

Result<std::string> ReadSqlFile(std::istream& in, const std::string& path,
                                const char* section) {
  const std::string context =
      std::string("Cannot read the ") + section + " section: ";
  Result<std::string> text =
      path == "-" ? ReadStream(in) : ReadToEnd(path, kMaxSectionBytes);
  if (!text.ok()) return text.status().WithPrefix(context);
  const std::string name = path == "-" ? std::string("standard input") : path;
  if (text->size() > kMaxSectionBytes) {
    return TooLarge(name).WithPrefix(context);
  }
  Status checked = CheckText(*text, name);
  if (!checked.ok()) return checked.WithPrefix(context);
  return TrimWhiteSpace(*text);
}

}  // namespace

Status fnSqlFromFiles(std::istream& in, const std::string& upFile,
                      const std::string& downFile, Migration& mig) {
  QF_ASSIGN_OR_RETURN(std::string up, ReadSqlFile(in, upFile, "up"));
  std::string down;
  if (!downFile.empty()) {
    QF_ASSIGN_OR_RETURN(down, ReadSqlFile(in, downFile, "down"));
  }
  mig.Up.Sql = std::move(up);
  mig.Down.Sql = std::move(down);
  return Status::Ok();
}

Status fnSql(Console& console, std::istream& in, Migration& mig) {
  console.Print(
      "Hint : Type as many lines as you want, when you want to finish ^D (non "
      "Windows) or ^X (Windows)");
  console.Print("Enter SQL statements for Up section of migration");
  console.Flush();
  QF_ASSIGN_OR_RETURN(mig.Up.Sql, ReadSection(in, "up"));

  ClearEndOfInput(in);
  console.Print("Now enter SQL statements for Down section of migration");
  console.Flush();
  QF_ASSIGN_OR_RETURN(mig.Down.Sql, ReadSection(in, "down"));
  return Status::Ok();
}

}  // namespace quillfen
