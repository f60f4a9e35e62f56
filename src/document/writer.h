// writeToFile: encodes a record in `format` and writes it atomically to
// `filename` (temporary file in the same directory, synced, then renamed
// into place), so no half-written file is ever left. `filename` is used
// unchanged; its directory is not created.
#ifndef QUILLFEN_DOCUMENT_WRITER_H_
#define QUILLFEN_DOCUMENT_WRITER_H_

#include <string>

#include "common/config.h"
#include "common/document_format.h"
#include "common/status.h"
#include "document/migration.h"

namespace quillfen {

enum class Overwrite { kReplace, kRefuse };

// All failures are kFile, and leave no file
// behind: the file cannot be created or written: "write <filename>:
// <reason>", e.g. "write out/x.json: no such file or directory".
// With Overwrite::kReplace an existing file is replaced whole (keeping its
// permission bits); with Overwrite::kRefuse an existing file is an error
// ("write <filename>: file exists") and is left untouched. A Migration in
// DocumentFormat::kSql fails as EncodeSqlDocument does, after "write
// <filename>: "; a Config has no SQL form and is written as XML then.
Status writeToFile(const std::string& filename, const Migration& obj,
                   DocumentFormat format,
                   Overwrite overwrite = Overwrite::kReplace);
Status writeToFile(const std::string& filename, const Config& obj,
                   DocumentFormat format,
                   Overwrite overwrite = Overwrite::kReplace);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_WRITER_H_
