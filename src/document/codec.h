// The JSON and XML forms of Migration and Config, byte for byte, and the
// readers that match a file back onto the records.
//
// Writers: fields in record order; empty text fields and empty lists are
// left out, nested sections never are. JSON is laid out with prefix " " and
// indent "  " (a member at depth d starts after 1 + 2d blanks; the closing
// brace of the root stands alone after one blank); strings escape " \ LF CR
// as \" \\ \n \r, other bytes below 0x20 and < > & as \u00xx, U+2028/2029
// as \u2028/\u2029 and each byte of invalid UTF-8 as \ufffd. XML has the
// root element Migration or Config, one element per field and per list
// entry, no declaration, no attributes and no self-closing tags; text
// escapes " ' & < > tab LF CR as &#34; &#39; &amp; &lt; &gt; &#x9; &#xA;
// &#xD; and turns other control bytes, U+FFFE, U+FFFF and invalid UTF-8
// into U+FFFD. Neither form ends with a line feed. Encoding cannot fail.
//
// Readers replace *out with what the text holds. JSON keys match a field
// exactly, else the first field equal ignoring ASCII case; null leaves a
// field empty; escapes are decoded; of two members that land on one field
// the later wins. XML: any root name, child elements matched by exact name,
// text taken untrimmed after decoding references (line ends in the text
// normalised to LF as XML requires; a CR written as &#xD; stays), each
// occurrence of a list element one entry, whitespace between elements
// ignored. A key no field takes -- a JSON member, an XML element, any XML
// attribute, an element inside a text field's element -- fails a
// Migration, at any depth; a Config ignores it.
//
// A reader fails (kFile) with a short message that
// says what and where; callers prefix the file name:
//   "invalid JSON at byte 14: unexpected '}'"   (0-based offset)
//   "member \"DbPort\" is not a string"          (text field: not string/null)
//   "member \"up\" is not an object"             (record field)
//   "member \"up.addColumn\" is not an array"    (list field)
//   "entry \"up.addColumn[1]\" is not an object" (list entry: not object/null)
//   "the JSON document is not an object"
//   "unknown member \"up.createTables\" (\"up\" takes addColumn, addIndex,
//    createTable, dropColumn, dropIndex, dropTable, renameTable, sql)"
//   "invalid XML at byte 18: start-end tags mismatch"
//   "unknown element \"down.dwn\" (\"down\" takes ...)"; the document's own
//    record is "the document"
//   "unknown element \"up.sql.b\" (\"up.sql\" takes text only)"
//   "unknown attribute \"lang\" on element \"up.sql\" (a migration document
//    has no attributes)"; on the document element "on the root element"
// Paths use the keys as the file spells them (`"`, `\\` and control bytes
// escaped), list entries by their 0-based index. On failure *out is left
// partly filled and should not be used.
#ifndef QUILLFEN_DOCUMENT_CODEC_H_
#define QUILLFEN_DOCUMENT_CODEC_H_

#include <string>
#include <string_view>

#include "common/config.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

std::string EncodeJson(const Migration& m);
std::string EncodeJson(const Config& c);
std::string EncodeXml(const Migration& m);
std::string EncodeXml(const Config& c);

Status DecodeJson(std::string_view text, Migration* out);
Status DecodeJson(std::string_view text, Config* out);
Status DecodeXml(std::string_view text, Migration* out);
Status DecodeXml(std::string_view text, Config* out);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_CODEC_H_
