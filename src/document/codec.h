// The JSON and XML forms of Migration and Config, byte for byte, and the
// readers that match a file back onto the records.
//
// Writers: empty text fields and empty lists are left out; nested sections
// never are. JSON is laid out with prefix " " and indent "  "; XML has no
// declaration, no attributes and no self-closing tags. Neither ends with a
// line feed.
//
// Readers: JSON keys match a field exactly, else ignoring ASCII case; unknown
// members are ignored; null leaves a field empty. XML: any root name, child
// elements matched exactly, attributes ignored, text taken untrimmed.
// A reader fails (kRuntime, message says what and where) on malformed text
// and on a JSON member whose value is neither a string nor null where text is
// expected (or not an object / array where a record / list is expected).
// On failure the output record is left in an unspecified, partly filled state.
#ifndef QUILLFEN_DOCUMENT_CODEC_H_
#define QUILLFEN_DOCUMENT_CODEC_H_

#include <string>
#include <string_view>

#include "common/status.h"
#include "document/config.h"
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
