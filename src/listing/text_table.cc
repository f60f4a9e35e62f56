/*
 * Builds the bordered table as one string in two passes. The first upper-cases the headers,
 * squares the rows to the header count and finds the column widths; the second draws the lines
 * with Border and Line. No line can be drawn before the last row is measured, because a late wide
 * cell widens its whole column.
 */
#include "listing/text_table.h"

#include <algorithm>
#include <cctype>

#include "common/ascii.h"

namespace quillfen {
namespace {

size_t Width(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;  // continuation bytes do not start a character
  }
  return n;
}

std::string Upper(const std::string& text) { return AsciiUpperCase(text); }

std::string Border(const std::vector<size_t>& widths) {
  std::string line = "+";
  for (size_t w : widths) line += std::string(w + 2, '-') + "+";
  return line + "\n";
}

std::string Line(const std::vector<std::string>& cells,
                 const std::vector<size_t>& widths, bool centred) {
  std::string line = "|";
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::string& cell = cells[i];
    // The subtraction is unsigned, so the width must be at least that of the cell; the measuring
    // pass guarantees it.
    size_t free = widths[i] - Width(cell);
    // An odd remainder goes to the right: 3 free gives 1 left and 2 right.
    size_t left = centred ? free / 2 : 0;
    line += " " + std::string(left, ' ') + cell +
            std::string(free - left, ' ') + " |";
  }
  return line + "\n";
}

}  // namespace

std::string RenderTextTable(const std::vector<std::string>& headers,
                            const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> upper;
  std::vector<size_t> widths;
  for (const std::string& h : headers) {
    upper.push_back(Upper(h));
    widths.push_back(Width(upper.back()));
  }
  std::vector<std::vector<std::string>> cells;
  for (const std::vector<std::string>& row : rows) {
    // Line indexes one cell per width, so short rows need these empty strings.
    std::vector<std::string> padded(headers.size());
    for (size_t i = 0; i < padded.size() && i < row.size(); ++i) {
      padded[i] = row[i];
      widths[i] = std::max(widths[i], Width(row[i]));
    }
    cells.push_back(std::move(padded));
  }
  std::string out = Border(widths) + Line(upper, widths, true) + Border(widths);
  for (const std::vector<std::string>& row : cells) {
    out += Line(row, widths, false);
  }
  return out + Border(widths);
}

}  // namespace quillfen
