// Migration versions as text: which ones name a migration.
#ifndef QUILLFEN_DOCUMENT_VERSION_H_
#define QUILLFEN_DOCUMENT_VERSION_H_

#include <string_view>

namespace quillfen {

// True for 1 to 15 decimal digits that are not all zeros: what fits the
// history table's version column and names a real migration.
bool IsValidVersion(std::string_view id);

// True for exactly 14 decimal digits: the form of the versions quillfen
// stamps (local time, year to second) and names files after.
bool IsStampedVersion(std::string_view id);

// True when `id` reads as the integer 0: the empty text, anything that is
// not an optional sign followed by decimal digits, or digits all "0". Such
// a document names no migration, and running it does nothing.
bool VersionIsZero(std::string_view id);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_VERSION_H_
