/*
 * Loads the network settings that belong to a log, then indexes the log or cuts it. IndexLog opens
 * the file, lets ReadLogNetData take the first line and choose the net data, and passes the same
 * reader on to ScanLog for the rest. PrepareLogNetData does only the choosing step. The steps
 * share State: the chosen entry stays in settings.NetDataIndex and its data in state.net, which
 * the cut functions then use as they find it.
 */
#include "core/app/log_commands.h"

#include "core/app/state.h"
#include "core/log/cut_log.h"
#include "core/log/index_log.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

// Returns false in every case, so that a caller can report and leave in one statement.
bool OpenLogFailed(State& state, const std::string& path, OpenProblem problem) {
    state.fb().Beep();
    state.fb().Message(OpenProblemText(path, problem, path + "がありません"), Icon::Stop,
                       kErrorTitle);
    return false;
}

}  // namespace

bool ReadLogNetData(State& state, LineReader& reader) {
    std::string first;
    reader.ReadLine(first);
    std::string source;
    // The raw prefix is tested first, so other logs skip the decoding. The charset comes from the
    // net data loaded so far, as the log's own network is not known yet.
    if (StartsWith(first, "==== ViewLog from [") &&
        ParseBanner(Decode(first, LogCharset(state.net, reader.StartsWithBom())), &source)) {
        // Without a matching entry the current index stays, and the log is read with the network
        // already selected.
        if (const int entry = MatchingNetData(state.settings, source); entry > 0) {
            state.settings.NetDataIndex = entry;
        }
    }

    const Settings& s = state.settings;
    std::string netPath;
    // NetDataIndex counts from 1: entry 1 is NetDataPath[0]. An index outside the list leaves the
    // path empty, and ReadNetData's result then decides.
    if (s.NetDataIndex >= 1 && static_cast<size_t>(s.NetDataIndex) <= s.NetDataCount()) {
        netPath = state.Path(s.NetDataPath[s.NetDataIndex - 1]);
    }
    if (!ReadNetData(netPath, state.net, state.fb())) {
        state.fb().Beep();
        state.fb().Message("ネットデータ読み込み失敗", Icon::None, kAppTitle);
        return false;
    }
    return true;
}

bool IndexLog(State& state, const std::string& path) {
    // Emptied before the file is opened, so a failed opening leaves no articles of the previous
    // log.
    state.log.MailArticles.clear();
    state.log.BBSArticles.clear();
    // A copy, not a reference: ReadLogNetData may replace state.net, and the old name is needed
    // for the comparison afterwards.
    const std::string boardFile = state.net.boarddatafile;
    ReadBoardData(state.Path(boardFile), state.net.charset, state.log.Boards, state.fb());

    LineReader reader;
    if (!reader.Open(path)) {
        return OpenLogFailed(state, path, reader.Problem());
    }
    BusyScope busy(state.fb());
    if (!ReadLogNetData(state, reader)) {
        return false;
    }
    // A view log of another network names another board data file: the board
    // table must be that network's, or no article would find its board.
    if (state.net.boarddatafile != boardFile) {
        ReadBoardData(state.Path(state.net.boarddatafile), state.net.charset, state.log.Boards,
                      state.fb());
    }

    // Overlong lines bring a message only; the log still counts as indexed.
    if (ScanLog(state.net, state.log, state.fb(), path, reader).longLines > 0) {
        state.fb().Message(LongLinesText(path), Icon::Exclamation, kAppTitle);
    }
    return true;
}

bool PrepareLogNetData(State& state, const std::string& path) {
    LineReader reader;
    if (!reader.Open(path)) {
        state.fb().Beep();
        state.fb().Message(OpenProblemText(path, reader.Problem(), path + "がありません"),
                           Icon::Stop, kErrorTitle);
        return false;
    }
    return ReadLogNetData(state, reader);
}

bool CutLog(State& state, const std::string& path, bool makeViewLog) {
    CutOptions options;
    options.makeViewLog = makeViewLog;
    options.boardCut = !state.settings.ChkNoBoardCut;
    // Five arguments select the CutLog that does the work, not this function again.
    return CutLog(state.net, state.programDir, state.fb(), path, options).ok;
}

bool CutOnly(State& state, const std::string& path) {
    CutOptions options;
    options.makeViewLog = false;
    // ChkNoBoardCut is not consulted here, unlike in CutLog above: this command cuts by board even
    // when that setting is on.
    options.boardCut = true;
    return CutLog(state.net, state.programDir, state.fb(), path, options).ok;
}

}  // namespace qwd
