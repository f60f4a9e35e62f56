// A bordered text table for the console.
#ifndef QUILLFEN_LISTING_TEXT_TABLE_H_
#define QUILLFEN_LISTING_TEXT_TABLE_H_

#include <string>
#include <vector>

namespace quillfen {

// Renders `headers` and `rows` as lines ending in "\n":
//   +--------+-----+      border: "-" x (width + 2) per column
//   | HEADER | ... |      headers upper-cased, centred (extra blank right)
//   +--------+-----+
//   | cell   | ... |      cells left-aligned, one line per row
//   +--------+-----+
// A column is as wide as its widest header or cell, counted in characters
// (UTF-8 code points). A row with fewer cells than headers is padded with
// empty cells; cells beyond the headers are dropped.
std::string RenderTextTable(const std::vector<std::string>& headers,
                            const std::vector<std::vector<std::string>>& rows);

}  // namespace quillfen

#endif  // QUILLFEN_LISTING_TEXT_TABLE_H_
