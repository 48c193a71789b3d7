#include "core/app/startup.h"

#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/network/board_data.h"
#include "core/network/facemarks.h"
#include "core/network/id_list.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/settings/settings.h"

namespace qwd {

bool RunStartupReaders(State& state) {
    Feedback& fb = state.fb();
    if (!ReadIni(state.programDir, state.settings, fb)) {
        return false;
    }
    // The fold column has its default until a net data file sets one.
    if (state.net.FixedLocation <= 0) {
        state.net.FixedLocation = 64;
    }
    // Start-up always reads the first entry, wherever NetDataIndex stands.
    // Without any entry the reader reports the missing net data.
    const Settings& s = state.settings;
    std::string netData = s.NetDataCount() > 0 ? state.Path(s.NetDataPath[0]) : std::string();
    if (!ReadNetData(netData, state.net, fb)) {
        return false;
    }
    const NetData& n = state.net;
    // A cut that was interrupted is rolled back before anything reads the cut files.
    RecoverCutFolder(n, state.programDir, fb);
    return ReadBoardData(state.Path(n.boarddatafile), n.charset, state.log.Boards, fb) &&
           ReadSignatures(state.Path(n.signaturefile), n.charset, state.Signatures, fb) &&
           ReadFacemarks(state.Path(n.facemarkfile), n.charset, state.facemarks, fb) &&
           ReadIDList(state.Path(n.idlistfile), n.charset, state.IDListItems, fb);
}

}  // namespace qwd
