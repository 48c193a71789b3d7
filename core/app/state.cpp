#include "core/app/state.h"

#include "core/settings/paths.h"
#include "core/writing/compose.h"

namespace qwd {

WritingSources WritingSourcesOf(State& state) {
    return {state.net,        state.log, state.LogFileName, state.Path(state.net.signaturefile),
            state.Signatures, state.fb()};
}

}  // namespace qwd
