/*
 * Fills State by running the readers one after another, each depending on what an earlier one
 * stored. The settings give the path of the net data, and the net data gives the charset and the
 * names of the four files read last. The first failure ends the chain and leaves State partly
 * filled. The starter setup offer belongs before all this, since it may write the QWD.INI that the
 * first reader needs.
 */
#include "core/app/startup.h"

#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/network/board_data.h"
#include "core/network/facemarks.h"
#include "core/network/id_list.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
#include "core/settings/settings.h"
#include "core/text/file_stamp.h"
#include "core/text/text_file.h"

namespace qwd {

bool RunStartupReaders(State& state, bool* cutFolderSound) {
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
    // Taken before the read: if the file changes while it is being read, the older stamp no longer
    // matches and FileAsRead::Unchanged has it read again.
    const FileState netStamp = StateOf(netData);
    if (!ReadNetData(netData, state.net, fb)) {
        return false;
    }
    // Entries count from 1 here, so 1 stands for NetDataPath[0].
    state.NetDataLoaded = 1;
    state.netDataFile = {netData, netStamp};
    const NetData& n = state.net;
    // A cut that was interrupted is rolled back before anything reads the cut files.
    const bool sound = RecoverCutFolder(n, state.programDir, fb);
    if (cutFolderSound != nullptr) {
        *cutFolderSound = sound;
    }
    const std::string sign = state.Path(n.signaturefile);
    const std::string face = state.Path(n.facemarkfile);
    const std::string list = state.Path(n.idlistfile);
    state.signatureFile = {sign, StateOf(sign)};
    state.facemarkFile = {face, StateOf(face)};
    state.idListFile = {list, StateOf(list)};
    // The && chain stops at the first failure, so the files after it are not read and their parts
    // of State stay as they were.
    if (!(ReadBoardData(state.Path(n.boarddatafile), n.charset, state.log.Boards, fb) &&
          ReadSignatures(sign, n.charset, state.Signatures, fb) &&
          ReadFacemarks(face, n.charset, state.facemarks, fb) &&
          ReadIDList(list, n.charset, state.IDListItems, fb))) {
        return false;
    }
    // Another program may add entries later; the list window notices.
    state.IDListStamp = StampFile(list);
    return true;
}

namespace {

// Each path brings its own line break in front, so the result can follow a heading directly, and
// an empty list adds nothing.
std::string Indented(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths) {
        out += "\n  " + p;
    }
    return out;
}

}  // namespace

bool OfferStarterSetup(Feedback& fb, const SetupFolder& where, const SampleOptions& sample) {
    // The file is looked for only in a per-user folder; any other origin passes without a question
    // and nothing is written there.
    if (where.origin != SetupFolder::Origin::User || FileExists(AddPath(where.folder, "QWD.INI"))) {
        return true;
    }
    const std::string question =
        "QWD.INI が見つかりません。探した場所:" + Indented(where.searched) + "\n\n" + where.folder +
        " に架空のネット「サンプルネット」の設定を作成して、それで始めますか？\n"
        "（設定を別のフォルダに置くときは、環境変数 QWD_HOME でそのフォルダを指定します）";
    // Any answer but Yes ends here, before anything has been written.
    if (fb.Message(question, Icon::Question, kAppTitle, Buttons::YesNo, Answer::Yes) !=
        Answer::Yes) {
        return false;
    }
    const SampleResult r = WriteSampleSetup(where.folder, sample);
    switch (r.status) {
        case SampleResult::Status::Written:
            return true;
        case SampleResult::Status::Exists:
            fb.Message(
                where.folder + " にはすでに次のファイルがあるため、設定を作成しませんでした:" +
                    Indented(r.existing) +
                    "\n\nQWD.INI を置くか、環境変数 QWD_HOME で設定のフォルダを指定してください。",
                Icon::Stop, kAppTitle);
            return false;
        case SampleResult::Status::Failed:
            // Leaves the switch for the message below, which gives the writer's own error text.
            break;
    }
    fb.Message("設定を作成できませんでした:\n  " + r.error, Icon::Stop, kAppTitle);
    return false;
}

}  // namespace qwd
