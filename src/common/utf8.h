// The one UTF-8 decoder and encoder: the document codecs, the JSON reader
// and case mapping all read and write characters through these, so they
// agree on what well-formed UTF-8 is.
#ifndef QUILLFEN_COMMON_UTF8_H_
#define QUILLFEN_COMMON_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen {

// Length (1 to 4) of the well-formed UTF-8 sequence that starts `s`, with
// its code point in *code_point; 0 when the first byte does not start one
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF,
// truncated sequence) or `s` is empty.
std::size_t DecodeUtf8(std::string_view s, char32_t* code_point);

// Appends the UTF-8 form of `code_point`. Precondition: a Unicode scalar
// value (at most U+10FFFF, no surrogate).
void AppendUtf8(std::string* out, char32_t code_point);

}  // namespace quillfen

#endif  // QUILLFEN_COMMON_UTF8_H_
