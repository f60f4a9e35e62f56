// The flag parser (cli/flags.h) over argument words: the input split at NUL
// bytes. Checked: the positionals are what follows the flags; the result,
// written back as canonical flags, parses to itself; flags given before
// the words change nothing the words set themselves (the last occurrence
// wins); every failure is one of the documented lines followed by the
// usage listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "fuzz/fuzz_check.h"

namespace quillfen::fuzz {
namespace {

using cli::CommandLine;
using cli::FlagDef;
using cli::FlagKind;

constexpr std::string_view kArgv0 = "quillfen";

bool IsDeclared(std::string_view name, FlagKind kind) {
  for (const FlagDef& f : cli::DeclaredFlags()) {
    if (f.name == name && f.kind == kind) return true;
  }
  return false;
}

bool IsDeclaredAtAll(std::string_view name) {
  return IsDeclared(name, FlagKind::kText) ||
         IsDeclared(name, FlagKind::kOnOff);
}

// Every flag as "-name=value"; on/off flags as "-name=true" / "=false".
std::vector<std::string> Canonical(const cli::FlagValues& flags) {
  std::vector<std::string> words;
  for (const FlagDef& f : cli::DeclaredFlags()) {
    std::string value = f.kind == FlagKind::kOnOff
                            ? (flags.On(f.name) ? "true" : "false")
                            : flags.Text(f.name);
    words.push_back("-" + std::string(f.name) + "=" + value);
  }
  return words;
}

void CheckSame(const CommandLine& a, const CommandLine& b) {
  for (const FlagDef& f : cli::DeclaredFlags()) {
    FUZZ_CHECK(a.flags.Text(f.name) == b.flags.Text(f.name));
  }
  FUZZ_CHECK(a.positionals == b.positionals);
}

// The error line names a flag of the right kind, or a word given.
void CheckFailure(const std::vector<std::string>& args, const Status& s) {
  FUZZ_CHECK(s.kind() == ErrorKind::kFlags);
  const std::string usage = cli::UsageListing(kArgv0);
  const std::string& m = s.message();
  FUZZ_CHECK(m.ends_with(usage));
  std::string_view line(m.data(), m.size() - usage.size());
  if (line.empty()) {  // -help
    bool asked = false;
    for (const std::string& a : args) {
      asked = asked || a.starts_with("-help") || a.starts_with("--help");
    }
    FUZZ_CHECK(asked);
    return;
  }
  FUZZ_CHECK(line.ends_with("\n"));
  line.remove_suffix(1);
  auto after = [&line](std::string_view lead, std::string_view* rest) {
    if (!line.starts_with(lead)) return false;
    *rest = line.substr(lead.size());
    return true;
  };
  std::string_view rest;
  if (after("flag provided but not defined: -", &rest)) {
    FUZZ_CHECK(!IsDeclaredAtAll(rest) && rest != "help");
  } else if (after("flag needs an argument: -", &rest)) {
    FUZZ_CHECK(IsDeclared(rest, FlagKind::kText));
    FUZZ_CHECK(args.back() == "-" + std::string(rest) ||
               args.back() == "--" + std::string(rest));
  } else if (after("bad flag syntax: ", &rest)) {
    bool given = false;
    for (const std::string& a : args) given = given || a == rest;
    FUZZ_CHECK(given);
  } else if (after("invalid boolean value \"", &rest)) {
    const std::size_t end = rest.rfind("\" for -");
    FUZZ_CHECK(end != std::string_view::npos &&
               rest.ends_with(": parse error"));
    std::string_view name = rest.substr(end + 7);
    name.remove_suffix(13);
    FUZZ_CHECK(IsDeclared(name, FlagKind::kOnOff));
    bool value = false;
    FUZZ_CHECK(!cli::ParseOnOff(rest.substr(0, end), &value));
  } else {
    FUZZ_CHECK(!"an undocumented error line");
  }
}

void CheckParse(const std::vector<std::string>& args) {
  Result<CommandLine> parsed = cli::ParseFlags(args, kArgv0);
  if (!parsed.ok()) {
    CheckFailure(args, parsed.status());
    return;
  }
  const CommandLine& cl = *parsed;
  for (const FlagDef& f : cli::DeclaredFlags()) {
    if (f.kind == FlagKind::kOnOff) {
      const std::string& v = cl.flags.Text(f.name);
      FUZZ_CHECK(v == "true" || v == "false");
    }
  }
  // The positionals are the words after the flags; one that looks like a
  // flag is there only because "--" came before it.
  FUZZ_CHECK(cl.positionals.size() <= args.size());
  const std::size_t first = args.size() - cl.positionals.size();
  FUZZ_CHECK(std::equal(cl.positionals.begin(), cl.positionals.end(),
                        args.begin() + static_cast<std::ptrdiff_t>(first)));
  if (!cl.positionals.empty() && cl.positionals[0].size() >= 2 &&
      cl.positionals[0][0] == '-') {
    FUZZ_CHECK(first > 0 && args[first - 1] == "--");
  }

  std::vector<std::string> canonical = Canonical(cl.flags);
  std::vector<std::string> again = canonical;
  again.push_back("--");
  again.insert(again.end(), cl.positionals.begin(), cl.positionals.end());
  Result<CommandLine> reparsed = cli::ParseFlags(again, kArgv0);
  FUZZ_CHECK(reparsed.ok());
  CheckSame(*reparsed, cl);

  std::vector<std::string> prefixed = canonical;
  prefixed.insert(prefixed.end(), args.begin(), args.end());
  Result<CommandLine> after_prefix = cli::ParseFlags(prefixed, kArgv0);
  FUZZ_CHECK(after_prefix.ok());
  CheckSame(*after_prefix, cl);
}

}  // namespace
}  // namespace quillfen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  fuzz::CheckParse(fuzz::SplitAtNul(fuzz::AsText(data, size), 64));
  return 0;
}
