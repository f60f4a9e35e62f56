// writeToFile: encodes a record in the form named by `format` ("json" or
// "xml", exact) and writes it atomically to `filename` (temporary file in the
// same directory, then rename), so no half-written file is ever left.
#ifndef QUILLFEN_DOCUMENT_WRITER_H_
#define QUILLFEN_DOCUMENT_WRITER_H_

#include <string>

#include "common/status.h"
#include "document/config.h"
#include "document/migration.h"

namespace quillfen {

enum class Overwrite { kReplace, kRefuse };

// Fails (kRuntime, [ERROR] line naming the word) for any other format word,
// and (kRuntime, [ERROR] line naming the path and the reason) when the file
// cannot be created or written. With Overwrite::kRefuse an existing file is
// an error and is left untouched.
Status writeToFile(const std::string& filename, const Migration& obj,
                   const std::string& format,
                   Overwrite overwrite = Overwrite::kReplace);
Status writeToFile(const std::string& filename, const Config& obj,
                   const std::string& format,
                   Overwrite overwrite = Overwrite::kReplace);

}  // namespace quillfen

#endif  // QUILLFEN_DOCUMENT_WRITER_H_
