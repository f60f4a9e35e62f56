// Internal to the document codecs: the two JSON readers behind DecodeJson.
//
// DecodeJsonTree parses the whole text with the JSON library and walks the
// tree; it reads every document and words every error (codec.h).
//
// DecodeJsonDirect reads the text straight onto the record, with no tree in
// between, which is what makes reading thousands of migration files cheap.
// It gives up -- returns false, leaving *out of no use -- on anything it
// cannot read to the very record the tree reader would: a syntax error, a
// value of the wrong kind, a number, a key a migration document does not
// define, a field's key written twice in one object (the tree keeps such a
// member where it first stood, with the later value), nesting deeper than
// it follows. DecodeJson then reads the
// text again with DecodeJsonTree, so what the reader accepts and every
// message it gives stay the tree reader's.
#ifndef QUILLFEN_DOCUMENT_JSON_READERS_H_
#define QUILLFEN_DOCUMENT_JSON_READERS_H_

#include <string_view>

#include "common/config.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

// Documents nested deeper than this many levels (objects and arrays, the
// document's own object counting as one) are refused by both readers.
inline constexpr int kMaxNesting = 64;

bool DecodeJsonDirect(std::string_view text, Migration* out);
bool DecodeJsonDirect(std::string_view text, Config* out);

Status DecodeJsonTree(std::string_view text, Migration* out);
Status DecodeJsonTree(std::string_view text, Config* out);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_JSON_READERS_H_
