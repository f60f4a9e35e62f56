// What the schema builders do to the query texts of views: leave out the
// name of the database where MySQL qualifies every table with it (so a view
// reads the same in any database it is loaded into), and find the other
// views a query reads.
#ifndef QUILLFEN_SCHEMA_VIEW_TEXT_H_
#define QUILLFEN_SCHEMA_VIEW_TEXT_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::schema {

// `query` with every `database` quoted name followed by "." removed, outside
// string literals (MySQL's: a backslash escapes); the rest as it stands.
std::string WithoutQualifier(std::string_view query, std::string_view database);

// The names of `views` that `query` mentions as a name (bare or quoted),
// outside string literals; `self` is left out.
std::vector<std::string> ViewsMentioned(std::string_view query,
                                        const std::set<std::string>& views,
                                        std::string_view self,
                                        bool backslash_escapes);

}  // namespace quillfen::schema

#endif  // QUILLFEN_SCHEMA_VIEW_TEXT_H_
