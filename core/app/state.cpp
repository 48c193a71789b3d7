#include "core/app/state.h"

#include "core/settings/paths.h"

namespace qwd {

std::string State::Path(const std::string& value) const {
    return ResolvePath(programDir, value);
}

}  // namespace qwd
