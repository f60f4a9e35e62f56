/*
 * Clears the dumpable flag of the whole process with one prctl call.
 */
#include <sys/prctl.h>

#include "platform/secrets.h"

namespace quillfen {

void KeepOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace quillfen
