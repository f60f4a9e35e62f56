#include "schema/view_text.h"

#include "schema/sql_tokens.h"

namespace quillfen::schema {

std::string WithoutQualifier(std::string_view query,
                             std::string_view database) {
  if (database.empty()) return std::string(query);
  const std::vector<SqlToken> tokens = TokenizeSql(query, true);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const SqlToken& t = tokens[i];
    const SqlToken& dot = tokens[i + 1];
    if (t.kind == SqlToken::Kind::kQuotedName && NameOf(query, t) == database &&
        IsSymbol(query, dot, '.') && dot.begin == t.end) {
      out.append(query.substr(copied, t.begin - copied));
      copied = dot.end;
      ++i;
    }
  }
  out.append(query.substr(copied));
  return out;
}

std::vector<std::string> ViewsMentioned(std::string_view query,
                                        const std::set<std::string>& views,
                                        std::string_view self,
                                        bool backslash_escapes) {
  std::set<std::string> found;
  for (const SqlToken& t : TokenizeSql(query, backslash_escapes)) {
    if (t.kind != SqlToken::Kind::kWord &&
        t.kind != SqlToken::Kind::kQuotedName) {
      continue;
    }
    std::string name = NameOf(query, t);
    if (name != self && views.contains(name)) found.insert(std::move(name));
  }
  return {found.begin(), found.end()};
}

}  // namespace quillfen::schema
