#include "cli/database_url.h"

#include <optional>

#include "common/ascii.h"

namespace quillfen::cli {
namespace {

struct Scheme {
  std::string_view word;
  std::string_view db_type;
  bool authority;  // "//" and a server part follow
};

constexpr Scheme kSchemes[] = {
    {"postgres", "postgres", true}, {"postgresql", "postgres", true},
    {"mysql", "mysql", true},       {"mariadb", "mysql", true},
    {"sqlite", "sqlite3", false},   {"sqlite3", "sqlite3", false},
};

Status Wrong(std::string_view url, const std::string& problem) {
  return Status::Usage("invalid database URL \"" + Masked(url) +
                       "\": " + problem);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiToLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `text` with every %XX turned into its byte; nullopt for a "%" not
// followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The port of a URL: 1 to 65535 in decimal digits.
bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

Status ParseHostPort(std::string_view url, std::string_view hostport,
                     DatabaseUrl* out) {
  std::string_view port;
  if (!hostport.empty() && hostport.front() == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string_view::npos) {
      return Wrong(url, "an IPv6 host lacks its closing \"]\"");
    }
    out->host = std::string(hostport.substr(1, close - 1));
    std::string_view rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return Wrong(url, "text after the host");
      port = rest.substr(1);
      if (!IsPort(port)) return Wrong(url, "the port is no number 1 to 65535");
    }
  } else {
    const size_t colon = hostport.find(':');
    out->host = std::string(hostport.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = hostport.substr(colon + 1);
      if (!IsPort(port)) return Wrong(url, "the port is no number 1 to 65535");
    }
  }
  out->port = std::string(port);
  return Status::Ok();
}

Status ParseUserInfo(std::string_view url, std::string_view userinfo,
                     DatabaseUrl* out) {
  const size_t colon = userinfo.find(':');
  std::optional<std::string> user = PercentDecoded(userinfo.substr(0, colon));
  if (!user) return Wrong(url, "a bad percent-escape in the user name");
  out->user = std::move(*user);
  if (colon != std::string_view::npos) {
    std::optional<std::string> password =
        PercentDecoded(userinfo.substr(colon + 1));
    if (!password) return Wrong(url, "a bad percent-escape in the password");
    out->password = std::move(*password);
  }
  return Status::Ok();
}

Status ParseQuery(std::string_view url, std::string_view query,
                  DatabaseUrl* out) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    std::optional<std::string> value =
        PercentDecoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!value)
      return Wrong(url, "a bad percent-escape in \"" + std::string(key) + "\"");
    if (key == "sslmode") {
      out->ssl_mode = std::move(*value);
    } else if (key == "sslrootcert") {
      out->ssl_root_cert = std::move(*value);
    } else {
      return Wrong(url, "unknown parameter \"" + std::string(key) +
                            "\" (sslmode and sslrootcert are known)");
    }
  }
  return Status::Ok();
}

}  // namespace

std::string Masked(std::string_view url) {
  const size_t start = url.find("://");
  if (start == std::string_view::npos) return std::string(url);
  const size_t authority = start + 3;
  const size_t end = url.find_first_of("/?#", authority);
  const std::string_view server = url.substr(
      authority, end == std::string_view::npos ? url.npos : end - authority);
  const size_t at = server.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const size_t colon = server.find(':');
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, authority + colon + 1)) + "****" +
         std::string(url.substr(authority + at));
}

Result<DatabaseUrl> ParseDatabaseUrl(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) {
    return Wrong(url, "no scheme (postgres://, mysql://, sqlite:...)");
  }
  const std::string_view word = url.substr(0, colon);
  const Scheme* scheme = nullptr;
  for (const Scheme& s : kSchemes) {
    if (EqualsIgnoreAsciiCase(s.word, word)) scheme = &s;
  }
  if (scheme == nullptr) {
    return Wrong(url, "unknown scheme \"" + std::string(word) +
                          "\" (postgres, postgresql, mysql, mariadb, sqlite "
                          "and sqlite3 are known)");
  }
  DatabaseUrl out;
  out.db_type = std::string(scheme->db_type);
  std::string_view rest = url.substr(colon + 1);
  if (!scheme->authority) {
    if (rest.empty()) return Wrong(url, "no database file after \"sqlite:\"");
    out.name = std::string(rest);
    return out;
  }
  if (!rest.starts_with("//"))
    return Wrong(url, "\"//\" must follow the scheme");
  rest.remove_prefix(2);
  if (rest.find('#') != std::string_view::npos) {
    return Wrong(url, "a fragment (\"#...\") has no meaning here");
  }
  const size_t question = rest.find('?');
  const std::string_view query =
      question == std::string_view::npos ? "" : rest.substr(question + 1);
  rest = rest.substr(0, question);
  const size_t slash = rest.find('/');
  const std::string_view server = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    out.name = std::string(rest.substr(slash + 1));
  }
  const size_t at = server.rfind('@');
  if (at != std::string_view::npos) {
    QF_RETURN_IF_ERROR(ParseUserInfo(url, server.substr(0, at), &out));
  }
  QF_RETURN_IF_ERROR(ParseHostPort(
      url, at == std::string_view::npos ? server : server.substr(at + 1),
      &out));
  QF_RETURN_IF_ERROR(ParseQuery(url, query, &out));
  return out;
}

}  // namespace quillfen::cli
