#include "cli/database_url.h"

#include <optional>

#include "cli/rfc_uri.h"
#include "common/ascii.h"

namespace quillfen::cli {
namespace {

// A URL scheme of one of the databases (DbFacts::url_schemes).
struct Scheme {
  std::string_view word;  // in lower case
  DbType db_type;
  bool authority;  // "//" and a server part follow
};

std::optional<Scheme> FindScheme(std::string_view word) {
  for (const DbFacts& db : kDatabases) {
    for (std::string_view w : db.url_schemes) {
      if (!w.empty() && EqualsIgnoreAsciiCase(w, word)) {
        return Scheme{w, db.type, db.url_authority};
      }
    }
  }
  return std::nullopt;
}

Status Wrong(std::string_view url, const std::string& problem) {
  return Status::Usage("invalid database URL \"" + Masked(url) +
                       "\": " + problem);
}

// A scheme as RFC 3986 spells one: a letter, then letters, digits, "+",
// "-" and ".". Anything else before the first ":" is no scheme (and may be
// a user name and password).
bool IsSchemeWord(std::string_view word) {
  auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (word.empty() || !letter(word[0])) return false;
  for (char c : word) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' &&
        c != '.') {
      return false;
    }
  }
  return true;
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

// A server URL as its parser gets it, split before the query.
// Both parts may hold the password: wiped when it goes.
struct ServerText {
  std::string base;   // the scheme in lower case, up to the "?"
  std::string query;  // after the "?", "" when none
  // base and query joined again, as the parsers take the URL, in one
  // buffer of the right size.
  std::string Joined() const {
    std::string text;
    text.reserve(base.size() + 1 + query.size());
    text += base;
    if (!query.empty()) {
      text += '?';
      text += query;
    }
    return text;
  }
  ServerText() = default;
  ServerText(ServerText&&) = default;
  ServerText& operator=(ServerText&&) = default;
  ~ServerText() {
    WipeSecret(base);
    WipeSecret(query);
  }
};

// The user part ends at the last "@" of the authority, which ends at the
// first "/" for libpq (it reads "?" and "#" in a password as part of it)
// and at the first "/", "?" or "#" under RFC 3986. Its other "@" are
// escaped, so both parsers read them as the password's. An "@" after the
// user part can only be a misplaced one: refused, before a part of the
// password could be read as a host, a database or a parameter.
Result<ServerText> Prepare(std::string_view url, std::string_view after_slashes,
                           const Scheme& scheme) {
  const bool rfc = scheme.db_type == DbType::kMySQL;
  const size_t authority_end = after_slashes.find_first_of(rfc ? "/?#" : "/");
  const size_t last_at =  // npos: no user part
      after_slashes.substr(0, authority_end).rfind('@');
  // Built in place, in room for every character escaped, so that no copy
  // of the password is left in memory freed on the way.
  std::string text;
  const WipedAtScopeEnd wiped(text);
  text.reserve(scheme.word.size() + 3 + 3 * after_slashes.size());
  text += scheme.word;
  text += "://";
  size_t user_end = text.size();
  std::string_view after_user = after_slashes;
  if (last_at != std::string_view::npos) {
    for (char c : after_slashes.substr(0, last_at)) {
      if (c == '@') {
        text += "%40";
      } else {
        text += c;
      }
    }
    user_end = text.size() + 1;
    after_user = after_slashes.substr(last_at);
  }
  text += after_user;
  if (text.find('@', user_end) != std::string::npos) {
    return Wrong(url,
                 "an \"@\" after the host: in a user name or password write "
                 "\"@\" as %40, \"/\" as %2F, \"?\" as %3F and \"#\" as %23");
  }
  if (rfc && text.find('#', user_end) != std::string::npos) {
    return Wrong(url, "a fragment (\"#...\") has no meaning here");
  }
  ServerText out;
  const size_t question = text.find('?', user_end);
  out.base = text.substr(0, question);
  if (question != std::string::npos) out.query = text.substr(question + 1);
  return out;
}

// Why libpq refuses `query`, parameter by parameter, by name only (a value
// may be a password).
std::string PostgresParameterProblem(std::string_view query,
                                     const std::string& libpq_says) {
  std::string named;
  size_t count = 0;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    if (pair.empty()) continue;
    Result<std::vector<PostgresOption>> alone =
        ParsePostgresUri("postgresql://?" + std::string(pair));
    if (alone.ok() || alone.status().kind() != ErrorKind::kUsage) continue;
    named += std::string(count++ == 0 ? "" : ", ") + "\"" +
             std::string(pair.substr(0, pair.find('='))) + "\" (" +
             alone.status().message() + ")";
  }
  if (count == 0) return "libpq refuses its parameters (" + libpq_says + ")";
  return std::string("libpq refuses its parameter") + (count > 1 ? "s " : " ") +
         named;
}

// "h1:5432,h2" gives the ports "5432,": an empty entry is the standard port.
Result<std::string> PostgresPorts(std::string_view url, std::string ports) {
  if (ports.empty()) return ports;
  const bool list = ports.find(',') != std::string::npos;
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t comma = ports.find(',', start);
    std::string entry = ports.substr(start, comma - start);
    if (entry.empty() && list) {
      entry = FactsOf(DbType::kPostgres).standard_port;
    }
    if (!IsPort(entry)) return Wrong(url, "the port is no number 1 to 65535");
    out += (out.empty() ? "" : ",") + entry;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

Status TakePostgresOptions(std::string_view url,
                           std::vector<PostgresOption> options,
                           DatabaseUrl* out) {
  const std::pair<std::string_view, std::string DatabaseUrl::*> kFields[] = {
      {"host", &DatabaseUrl::host},
      {"port", &DatabaseUrl::port},
      {"user", &DatabaseUrl::user},
      {"dbname", &DatabaseUrl::name},
      {"sslmode", &DatabaseUrl::ssl_mode},
      {"sslrootcert", &DatabaseUrl::ssl_root_cert},
  };
  for (PostgresOption& o : options) {
    if (o.keyword == "password") {
      out->password = Secret(std::move(o.value));
      continue;
    }
    std::string DatabaseUrl::*field = nullptr;
    for (const auto& [keyword, f] : kFields) {
      if (o.keyword == keyword) field = f;
    }
    if (field != nullptr) {
      out->*field = std::move(o.value);
    } else {
      out->options.push_back(std::move(o));
    }
  }
  QF_ASSIGN_OR_RETURN(out->port, PostgresPorts(url, std::move(out->port)));
  return Status::Ok();
}

Result<DatabaseUrl> FromPostgres(std::string_view url, const ServerText& t) {
  DatabaseUrl out;
  out.db_type = DbType::kPostgres;
  std::string joined = t.Joined();
  const WipedAtScopeEnd wiped(joined);
  Result<std::vector<PostgresOption>> parsed = ParsePostgresUri(joined);
  if (!parsed.ok() && parsed.status().kind() == ErrorKind::kUsage &&
      !t.query.empty()) {
    Result<std::vector<PostgresOption>> base = ParsePostgresUri(t.base);
    if (base.ok()) {
      out.parameter_problem = Wrong(
          url, PostgresParameterProblem(t.query, parsed.status().message()));
      parsed = std::move(base);
    }
  }
  if (!parsed.ok()) {
    if (parsed.status().kind() != ErrorKind::kUsage) return parsed.status();
    return Wrong(url,
                 "libpq cannot read it (" + parsed.status().message() + ")");
  }
  QF_RETURN_IF_ERROR(TakePostgresOptions(url, std::move(*parsed), &out));
  return out;
}

Status TakeMySqlQuery(const RfcUri& uri, DatabaseUrl* out) {
  for (const auto& [key, value] : uri.query) {
    if (key == "sslmode") {
      out->ssl_mode = value;
    } else if (key == "sslrootcert") {
      out->ssl_root_cert = value;
    } else if (!key.empty()) {
      bool seen = false;
      for (const std::string& ignored : out->ignored_parameters) {
        seen = seen || ignored == key;
      }
      if (!seen) out->ignored_parameters.push_back(key);
    }
  }
  return Status::Ok();
}

Result<DatabaseUrl> FromMySql(std::string_view url, const ServerText& t) {
  DatabaseUrl out;
  out.db_type = DbType::kMySQL;
  std::string joined = t.Joined();
  const WipedAtScopeEnd wiped(joined);
  Result<RfcUri> parsed = ParseRfcUri(joined);
  if (!parsed.ok() && !t.query.empty()) {
    Result<RfcUri> base = ParseRfcUri(t.base);
    if (base.ok()) {
      out.parameter_problem =
          Wrong(url, "its parameters: " + parsed.status().message());
      parsed = std::move(base);
    }
  }
  if (!parsed.ok()) return Wrong(url, parsed.status().message());
  RfcUri& uri = *parsed;
  if (uri.port && !IsPort(*uri.port)) {
    return Wrong(url, "the port is no number 1 to 65535");
  }
  if (uri.path.size() > 1) {
    return Wrong(url, "the database name holds a \"/\" (write it as %2F)");
  }
  out.host = std::move(uri.host);
  out.port = uri.port.value_or("");
  out.user = std::move(uri.user);
  out.password = std::move(uri.password);
  if (!uri.path.empty()) out.name = std::move(uri.path[0]);
  QF_RETURN_IF_ERROR(TakeMySqlQuery(uri, &out));
  return out;
}

// Masks the value of every "...password...=" pair from `at` on.
void MaskPasswordParameters(std::string* text, size_t at) {
  while ((at = text->find_first_of("?&", at)) != std::string::npos) {
    const size_t key = at + 1;
    const size_t end = text->find_first_of("&#", key);
    const size_t eq = text->find('=', key);
    at = key;
    if (eq == std::string::npos || (end != std::string::npos && eq > end)) {
      continue;
    }
    if (AsciiLowerCase(text->substr(key, eq - key)).find("password") ==
        std::string::npos) {
      continue;
    }
    const size_t value_end = end == std::string::npos ? text->size() : end;
    text->replace(eq + 1, value_end - eq - 1, "****");
  }
}

}  // namespace

std::string Masked(std::string_view url) {
  std::string out(url);
  const size_t slashes = out.find("://");
  const size_t start = slashes == std::string::npos ? 0 : slashes + 3;
  const size_t at = out.rfind('@');
  size_t after_user = start;
  if (at != std::string::npos && at >= start) {
    const size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < at) {
      out.replace(colon + 1, at - colon - 1, "****");
      after_user = colon + 6;
    } else if (slashes == std::string::npos) {
      out.replace(0, at, "****");
      after_user = 5;
    } else {
      after_user = at + 1;
    }
  }
  MaskPasswordParameters(&out, after_user);
  return out;
}

Result<DatabaseUrl> ParseDatabaseUrl(std::string_view url) {
  const size_t colon = url.find(':');
  const std::string_view word =
      colon == std::string_view::npos ? "" : url.substr(0, colon);
  if (!IsSchemeWord(word)) {
    return Wrong(url, "no scheme (postgres://, mysql://, sqlite:...)");
  }
  const std::optional<Scheme> scheme = FindScheme(word);
  if (!scheme) {
    return Wrong(url, "unknown scheme \"" + std::string(word) +
                          "\" (postgres, postgresql, mysql, mariadb, sqlite "
                          "and sqlite3 are known)");
  }
  const std::string_view rest = url.substr(colon + 1);
  if (!scheme->authority) {
    if (rest.empty()) return Wrong(url, "no database file after \"sqlite:\"");
    DatabaseUrl out;
    out.db_type = scheme->db_type;
    out.name = std::string(rest);
    return out;
  }
  if (!rest.starts_with("//")) {
    return Wrong(url, "\"//\" must follow the scheme");
  }
  QF_ASSIGN_OR_RETURN(ServerText text, Prepare(url, rest.substr(2), *scheme));
  return scheme->db_type == DbType::kPostgres ? FromPostgres(url, text)
                                              : FromMySql(url, text);
}

}  // namespace quillfen::cli
