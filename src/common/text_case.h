// Letter case of text in any script, for index names and index types.
#ifndef QUILLFEN_COMMON_TEXT_CASE_H_
#define QUILLFEN_COMMON_TEXT_CASE_H_

#include <string>
#include <string_view>

namespace quillfen {

// Every letter of any script mapped to its capital / small letter, one
// character for one (the C.UTF-8 tables; ASCII as AsciiToUpper /
// AsciiToLower). Bytes that are not well-formed UTF-8 (DecodeUtf8) pass
// unchanged.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_TEXT_CASE_H_
