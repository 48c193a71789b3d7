/*
 * Resolves configured paths against programDir and gathers from one State what the writing
 * commands read, with the signature file's path already resolved.
 */
#include "core/app/state.h"

#include "core/settings/paths.h"
#include "core/writing/compose.h"

namespace qwd {

std::string State::Path(const std::string& value) const {
    return ResolvePath(programDir, value);
}

WritingSources WritingSourcesOf(State& state) {
    return {state.net,        state.log, state.LogFileName, state.Path(state.net.signaturefile),
            state.Signatures, state.fb()};
}

}  // namespace qwd
