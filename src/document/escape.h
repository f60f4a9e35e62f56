// Internal to the document codecs: byte-exact text escaping of both forms.
#ifndef QUILLFEN_DOCUMENT_ESCAPE_H_
#define QUILLFEN_DOCUMENT_ESCAPE_H_

#include <string>
#include <string_view>

namespace quillfen {

// Appends `text` as a quoted JSON string: \" \\ \n \r; other bytes below
// 0x20 and < > & as \u00xx (lower-case hex); U+2028 / U+2029 as \u2028 /
// \u2029; each byte that is not part of well-formed UTF-8 as \ufffd; all
// else copied.
void AppendJsonString(std::string* out, std::string_view text);

// Appends `text` as XML character data: &#34; &#39; &amp; &lt; &gt; &#x9;
// &#xA; &#xD; for " ' & < > tab LF CR; other control bytes below 0x20,
// U+FFFE, U+FFFF and each byte that is not part of well-formed UTF-8 become
// U+FFFD; all else copied.
void AppendXmlText(std::string* out, std::string_view text);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_ESCAPE_H_
