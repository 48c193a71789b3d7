/*
 * Returns the version string that the build supplies as QWD_VERSION.
 */
#include "core/app/version.h"

namespace qwd {

const char* ProgramVersion() {
    return QWD_VERSION;
}

}  // namespace qwd
