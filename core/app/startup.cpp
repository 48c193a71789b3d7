#include "core/app/startup.h"

#include "core/app/state.h"
#include "core/log/board_data.h"
#include "core/log/cut_log.h"
#include "core/network/facemarks.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/settings/settings.h"
#include "core/writing/id_list.h"

namespace qwd {

bool RunStartupReaders(State& state) {
    if (!ReadIni(state)) {
        return false;
    }
    // Start-up always reads the first entry, wherever NetDataIndex stands.
    // Without any entry the reader reports the missing net data.
    const Settings& s = state.settings;
    std::string netData = s.NetDataCount() > 0 ? state.Path(s.NetDataPath[0]) : std::string();
    if (!ReadNetData(state, netData)) {
        return false;
    }
    const NetData& n = state.net;
    // A cut that was interrupted is rolled back before anything reads the cut files.
    RecoverCutFolder(n, state.programDir, state.fb());
    return ReadBoardData(state, state.Path(n.boarddatafile)) &&
           ReadSignatures(state, state.Path(n.signaturefile)) &&
           ReadFacemarks(state, state.Path(n.facemarkfile)) &&
           ReadIDList(state, state.Path(n.idlistfile));
}

}  // namespace qwd
