// The targets file reader (fleet/targets_file.h) over any bytes. Checked:
// what it takes is what the format allows (names of their characters, URLs
// with a ":" and no blank, schemas of 1 to 63 bytes, no control character,
// line numbers rising, names once each); written back as canonical lines
// it reads to the same targets; a refusal is the file's name, a line number
// when there is one, and a message without a control character and without
// any field of the input that holds a ":" (a URL, which may hold a
// password).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/targets_file.h"
#include "fuzz/fuzz_check.h"

namespace quillfen::fuzz {
namespace {

using fleet::TargetLine;

constexpr std::string_view kPath = "fleet.txt";

bool Control(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool Field(std::string_view f) {
  for (char c : f) {
    if (c == ' ' || c == '\t' || Control(c)) return false;
  }
  return !f.empty();
}

void CheckTaken(const std::vector<TargetLine>& lines) {
  FUZZ_CHECK(!lines.empty());
  int last = 0;
  std::set<std::string> names;
  for (const TargetLine& t : lines) {
    FUZZ_CHECK(t.line > last);
    last = t.line;
    FUZZ_CHECK(Field(t.url) && t.url.find(':') != std::string::npos);
    FUZZ_CHECK(t.url[0] != '#');
    if (!t.name.empty()) {
      FUZZ_CHECK(t.name.size() <= 64);
      for (char c : t.name) FUZZ_CHECK(NameChar(c));
      FUZZ_CHECK(names.insert(t.name).second);
    }
    if (!t.schema.empty()) {
      FUZZ_CHECK(Field(t.schema) && t.schema.size() <= 63);
    }
  }
}

// A comment line first: a URL may begin with the bytes of a byte order
// mark, which at the start of the file would be passed over.
std::string Canonical(const std::vector<TargetLine>& lines) {
  std::string text = "# canonical\n";
  for (const TargetLine& t : lines) {
    if (!t.name.empty()) text += t.name + " ";
    text += t.url;
    if (!t.schema.empty()) text += "\tschema=" + t.schema;
    text += "\n";
  }
  return text;
}

void CheckRefusal(std::string_view text, const Status& s) {
  FUZZ_CHECK(s.kind() == ErrorKind::kUsage);
  const std::string& m = s.message();
  FUZZ_CHECK_WITH(m.starts_with(std::string(kPath) + ":") ||
                      m == std::string(kPath) + ": names no target",
                  m);
  for (char c : m) FUZZ_CHECK_WITH(!Control(c), m);
  // No field with a ":" of the input is quoted in what follows
  // "<path>:<line>: ".
  std::string_view said = m;
  said.remove_prefix(kPath.size() + 1);
  if (const std::size_t colon = said.find(": ");
      colon != std::string_view::npos) {
    said.remove_prefix(colon + 2);
  }
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" \t\r\n", at);
    const std::string_view f = text.substr(at, end - at);
    if (f.size() > 3 && f.find(':') != std::string_view::npos) {
      FUZZ_CHECK_WITH(said.find(f) == std::string_view::npos, m);
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

}  // namespace
}  // namespace quillfen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  const std::string_view text = fuzz::AsText(data, size);
  Result<std::vector<fleet::TargetLine>> lines =
      fleet::ParseTargetsFile(text, fuzz::kPath);
  if (!lines.ok()) {
    fuzz::CheckRefusal(text, lines.status());
    return 0;
  }
  fuzz::CheckTaken(*lines);
  Result<std::vector<fleet::TargetLine>> again =
      fleet::ParseTargetsFile(fuzz::Canonical(*lines), fuzz::kPath);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again->size() == lines->size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    FUZZ_CHECK((*again)[i].line == static_cast<int>(i) + 2);
    FUZZ_CHECK((*again)[i].name == (*lines)[i].name);
    FUZZ_CHECK((*again)[i].url == (*lines)[i].url);
    FUZZ_CHECK((*again)[i].schema == (*lines)[i].schema);
  }
  return 0;
}
