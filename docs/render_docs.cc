// Writes the manual page and the bash completion script from their
// templates in docs/, filling in what the code's tables hold: the actions,
// the sub-actions of add, the flags, the settings, the databases of
// "list dt" and the version. Run at build time, so neither can list other
// actions or flags than the binary has.
//
//   render_docs TEMPLATE OUTPUT
//
// A template names what goes where as @@NAME@@ (Fillers); any other text
// is copied. Exits 1, naming the problem, when a file cannot be read or
// written or a template names something unknown.
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/action_table.h"
#include "cli/build_info.h"
#include "cli/flags.h"
#include "cli/help_text.h"
#include "cli/setting_table.h"
#include "common/ascii.h"
#include "common/db_type.h"
#include "datatypes/catalogue.h"
#include "generator/generator.h"

namespace quillfen::docs {
namespace {

using cli::ActionDef;
using cli::FlagDef;
using cli::FlagKind;

// Text for the body of a roff line: backslashes and dashes escaped, and a
// leading dot or quote kept from reading as a request.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
  return out;
}

std::string Bold(std::string_view text) { return "\\fB" + Roff(text) + "\\fR"; }

// Lines set as typed.
std::string Verbatim(std::string_view lines) {
  std::string out = ".PP\n.RS 4\n.nf\n";
  std::istringstream in{std::string(lines)};
  for (std::string line; std::getline(in, line);) out += Roff(line) + "\n";
  return out + ".fi\n.RE\n";
}

std::string Heading(std::string_view word, std::string_view operands,
                    std::string_view alias) {
  std::string head = Bold(word);
  if (!operands.empty()) head += " " + Roff(operands);
  if (!alias.empty()) head += " (alias " + Bold(alias) + ")";
  return ".TP\n" + head + "\n";
}

std::string ManActions() {
  std::string out;
  for (const ActionDef& a : cli::DeclaredActions()) {
    out += Heading(a.word, a.operands, a.alias) + Roff(a.details) + "\n" +
           ".RS\n" + Verbatim(a.examples) + ".RE\n";
  }
  return out;
}

std::string ManSubActions() {
  std::string out;
  for (const SubActionDoc& s : DeclaredSubActions()) {
    out += Heading(s.word, s.operands, s.alias) +
           "up / down: " + Roff(s.summary) + "\n.RS\n" + Verbatim(s.example) +
           ".RE\n";
  }
  return out;
}

std::string ManFlags() {
  std::string out;
  for (const FlagDef& f : cli::SortedFlags()) {
    out += ".TP\n" + Bold("-" + std::string(f.name));
    if (f.kind == FlagKind::kText) {
      out += "=\\fIvalue\\fR";
      if (!f.default_value.empty()) {
        out += " (default " + Bold(f.default_value) + ")";
      }
    }
    out += "\n" + Roff(f.usage) + "\n";
  }
  return out;
}

std::string ManSettings() {
  std::string out;
  // The settings that every source may give, as the file names them.
  for (const cli::SettingDef& s : cli::SettingTable()) {
    if (s.sources != cli::Sources::kAll) continue;
    out += ".TP\n" + Bold(s.name) + "\nflag " +
           Bold("-" + std::string(s.flag)) + ", variable " + Bold(s.variable) +
           "\n";
  }
  return out;
}

// Words for the completion script, separated by blanks.
std::string Words(const std::function<void(std::string&)>& each) {
  std::string out;
  each(out);
  if (!out.empty()) out.pop_back();
  return out;
}

std::string ActionWords() {
  return Words([](std::string& out) {
    for (const ActionDef& a : cli::DeclaredActions()) {
      out += std::string(a.word) + " ";
    }
  });
}

std::string AliasWords() {
  return Words([](std::string& out) {
    for (const ActionDef& a : cli::DeclaredActions()) {
      if (!a.alias.empty()) out += std::string(a.alias) + " ";
    }
  });
}

std::string SubActionWords() {
  return Words([](std::string& out) {
    for (const SubActionDoc& s : DeclaredSubActions()) {
      out += std::string(s.word) + " ";
    }
  });
}

std::string FlagWords(bool text_only) {
  return Words([text_only](std::string& out) {
    for (const FlagDef& f : cli::SortedFlags()) {
      if (!text_only || f.kind == FlagKind::kText) {
        out += "-" + std::string(f.name) + " ";
      }
    }
  });
}

std::string DatabaseWords() {
  return Words([](std::string& out) {
    for (const DbFacts& db : kDatabases) {
      for (std::string_view w : db.words) {
        if (!w.empty()) out += std::string(w) + " ";
      }
    }
  });
}

const std::map<std::string, std::function<std::string()>>& Fillers() {
  static const auto* fillers =
      new std::map<std::string, std::function<std::string()>>{
          {"VERSION", [] { return std::string(cli::BuildVersion()); }},
          {"DESCRIPTION", [] { return Roff(cli::kToolDescription); }},
          {"MAN_ACTIONS", ManActions},
          {"MAN_SUBACTIONS", ManSubActions},
          {"MAN_FLAGS", ManFlags},
          {"MAN_SETTINGS", ManSettings},
          {"ACTIONS", ActionWords},
          {"ALIASES", AliasWords},
          {"SUBACTIONS", SubActionWords},
          {"FLAGS", [] { return FlagWords(false); }},
          {"TEXT_FLAGS", [] { return FlagWords(true); }},
          {"DATABASES", DatabaseWords},
      };
  return *fillers;
}

// `text` with every @@NAME@@ replaced; an unknown name is an error.
bool Fill(const std::string& text, std::string* out, std::string* error) {
  size_t at = 0;
  for (size_t open; (open = text.find("@@", at)) != std::string::npos;) {
    const size_t close = text.find("@@", open + 2);
    const std::string name = close == std::string::npos
                                 ? ""
                                 : text.substr(open + 2, close - open - 2);
    auto filler = Fillers().find(name);
    if (filler == Fillers().end()) {
      *error = "unknown @@" + name + "@@ at byte " + std::to_string(open);
      return false;
    }
    *out += text.substr(at, open - at) + filler->second();
    at = close + 2;
  }
  *out += text.substr(at);
  return true;
}

int Main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: render_docs TEMPLATE OUTPUT\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "render_docs: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string filled, error;
  if (!Fill(text.str(), &filled, &error)) {
    std::cerr << "render_docs: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << filled;
  out.close();
  if (!out) {
    std::cerr << "render_docs: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quillfen::docs

int main(int argc, char** argv) { return quillfen::docs::Main(argc, argv); }
