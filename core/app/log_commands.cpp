/*
 * Works out which network a log belongs to, loads that network's files into the State, and only
 * then indexes or cuts the log. ReadLogNetData is the shared path: it reads the log's first line,
 * gets an entry number from NetworkOfLog, stores it in NetDataIndex and has UseNetData load it.
 * What is loaded is noted in the State as a path with a stamp, and UseNetData compares these to
 * decide what to read again. The net data must come first, because the charset, the board table
 * and the cut folder all depend on it.
 */
#include "core/app/log_commands.h"

#include <unordered_map>

#include "core/app/state.h"
#include "core/log/article_reader.h"
#include "core/log/cut_log.h"
#include "core/log/log_scan.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "core/network/facemarks.h"
#include "core/network/id_list.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"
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

bool UseNetData(State& state, int entry) {
    const Settings& s = state.settings;
    std::string netPath;
    // Entries count from 1, so entry 1 is NetDataPath[0]. A number outside the list leaves the
    // path empty.
    if (entry >= 1 && static_cast<size_t>(entry) <= s.NetDataCount()) {
        netPath = state.Path(s.NetDataPath[static_cast<size_t>(entry) - 1]);
    }
    // The entry number alone would miss an edited file. Callers that want a fresh reading empty
    // netDataFile beforehand.
    if (entry != state.NetDataLoaded || !state.netDataFile.Unchanged(netPath)) {
        // Stamped before reading: a change while it is read shows next time.
        const FileState stamp = StateOf(netPath);
        if (!ReadNetData(netPath, state.net, state.fb())) {
            state.fb().Beep();
            state.fb().Message("ネットデータ読み込み失敗", Icon::None, kAppTitle);
            return false;
        }
        // Noted only after a successful reading, so that a failed entry is not taken for the
        // loaded one.
        state.NetDataLoaded = entry;
        state.netDataFile = {netPath, stamp};
    }
    // A signature is read at the position its table gives: the table must
    // be that of the file as it is now.
    const NetData& n = state.net;
    if (const std::string sign = n.signaturefile.empty() ? "" : state.Path(n.signaturefile);
        !state.signatureFile.Unchanged(sign) && !sign.empty()) {
        const FileState stamp = StateOf(sign);
        if (!ReadSignatures(sign, n.charset, state.Signatures, state.fb())) {
            state.Signatures.clear();  // another network's table would point anywhere
        }
        // Noted after a failed reading too: the same file is not tried again on each call, only
        // once it changes.
        state.signatureFile = {sign, stamp};
    }
    if (const std::string face = n.facemarkfile.empty() ? "" : state.Path(n.facemarkfile);
        !state.facemarkFile.Unchanged(face) && !face.empty()) {
        const FileState stamp = StateOf(face);
        ReadFacemarks(face, n.charset, state.facemarks, state.fb());
        state.facemarkFile = {face, stamp};
    }
    // The writers the ID list window shows and checks are the network's own.
    if (const std::string list = n.idlistfile.empty() ? "" : state.Path(n.idlistfile);
        list != state.idListFile.path && !list.empty()) {
        // Reached only when the path differs. Unlike the tables above, a change to the same file
        // on disk does not replace the list in memory.
        const FileState stamp = StateOf(list);
        if (!ReadIDList(list, n.charset, state.IDListItems, state.fb())) {
            state.IDListItems.clear();
        }
        state.idListFile = {list, stamp};
        state.IDListStamp = StampFile(list);
    }
    return true;
}

bool RefreshNetData(State& state) {
    return UseNetData(state, state.NetDataLoaded);
}

int NetworkOfLog(State& state, const std::string& path, const std::string* bannerSource) {
    const Settings& s = state.settings;
    // Decided before any file is read, so neither banner nor folders can overrule it.
    if (state.NetDataFixed > 0) {
        return state.NetDataFixed;
    }
    std::vector<NetworkFolders> folders;
    if (s.NetDataCount() > 1) {
        // Each network's own file names its folders, read quietly: a broken
        // entry is reported when it is used, not when another log opens.
        SilentFeedback quiet;
        for (const std::string& entry : s.NetDataPath) {
            NetData n;
            // Added before the reading, so that folders[i] belongs to NetDataPath[i] even if an
            // entry is broken. With three entries and the second unreadable, the list still has
            // three items, the second with empty folders.
            NetworkFolders& f = folders.emplace_back();
            if (ReadNetData(state.Path(entry), n, quiet)) {
                f.logdir = n.logdir.empty() ? std::string() : state.Path(n.logdir);
                f.cutlogdir = CutFolder(n, state.programDir);
            }
        }
    }
    return LogNetDataEntry(s, folders, path, bannerSource, s.NetDataIndex);
}

bool ReadLogNetData(State& state, LineReader& reader, const std::string& path) {
    std::string first;
    reader.ReadLine(first);
    std::string source;
    // The log's own network is still being looked for, so the banner is decoded with the net data
    // in use until now. The plain prefix test comes first and spares other first lines the
    // decoding.
    const bool banner =
        StartsWith(first, "==== ViewLog from [") &&
        ParseBanner(Decode(first, LogCharset(state.net, reader.StartsWithBom())), &source);
    // Stored before the reading: after a failure NetDataIndex already names the log's entry, while
    // NetDataLoaded may still name the earlier one.
    state.settings.NetDataIndex = NetworkOfLog(state, path, banner ? &source : nullptr);
    return UseNetData(state, state.settings.NetDataIndex);
}

bool IndexLog(State& state, const std::string& path) {
    // Emptied before anything can fail, so that a log that does not open leaves no articles of the
    // previous one.
    state.log.MailArticles.clear();
    state.log.BBSArticles.clear();
    auto readBoards = [&state] {
        ReadBoardData(state.Path(state.net.boarddatafile), state.net.charset, state.log.Boards,
                      state.fb());
    };
    // Taken before the log is opened: text appended during the scan then shows as a change in
    // OpenLogChanged.
    state.LogStamp = StateOf(path);
    LineReader reader;
    if (!reader.Open(path)) {
        // No network can be worked out here, so the boards are those of the net data already in
        // use.
        readBoards();
        return OpenLogFailed(state, path, reader.Problem());
    }
    BusyScope busy(state.fb());
    state.netDataFile = {};  // opening a log always reads its net data afresh
    // The board table is that of the log's network, read once it is known:
    // another network's board data file would match no article.
    const bool netRead = ReadLogNetData(state, reader, path);
    readBoards();
    if (!netRead) {
        return false;
    }
    // Overlong lines only bring a notice; the index stands and the result is still true.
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
    state.netDataFile = {};  // as opening the log would
    return ReadLogNetData(state, reader, path);
}

// Without an open log the path alone decides. netDataFile is not emptied here, unlike in
// PrepareLogNetData, so net data that is loaded and unchanged is not read again.
bool UseNetDataOfLog(State& state, const std::string& path) {
    LineReader reader;
    if (!reader.Open(path)) {
        return UseNetData(state, NetworkOfLog(state, path, nullptr));
    }
    return ReadLogNetData(state, reader, path);
}

bool OpenLogChanged(const State& state) {
    return state.LogOpened && StateOf(state.LogFileName) != state.LogStamp;
}

long NearestRow(const LogModel& log, size_t entry, const std::vector<int64_t>& rowPositions,
                const ArticleRec& was) {
    const ArticleTable& table = entry == 0 ? log.MailArticles : log.BBSArticles;
    // Entry 0 lists the mail in table order, so a row is its index and rowPositions is not used.
    // Board rows can stand in another order and are found through their positions.
    const size_t rows = entry == 0 ? table.size() : rowPositions.size();
    std::unordered_map<int64_t, size_t> byPosition;
    if (entry != 0) {
        for (size_t i = 0; i < table.size(); ++i) {
            byPosition.emplace(table.Position(i), i);
        }
    }
    long same = -1, alike = -1, nearest = -1;
    int64_t distance = 0;
    for (size_t r = 0; r < rows; ++r) {
        size_t i = r;
        if (entry != 0) {
            const auto it = byPosition.find(rowPositions[r]);
            if (it == byPosition.end()) {
                continue;
            }
            i = it->second;
        }
        const ArticleView a = table[i];
        const bool sameHeader = a.Number == was.Number && a.WriterID == was.WriterID;
        const long row = static_cast<long>(r);
        // Number, writer and position all agree: nothing can match better, so the search ends.
        if (sameHeader && a.Position == was.Position) {
            same = row;
            break;
        }
        if (alike < 0 && sameHeader && a.Title == was.Title) {
            alike = row;  // a rewritten log moved it
        }
        const int64_t d =
            a.Position > was.Position ? a.Position - was.Position : was.Position - a.Position;
        // The strict comparison keeps the first of two equally near rows. With `was` at 500 and
        // rows at 300, 450 and 550 the distances are 200, 50 and 50, and row 1 stays.
        if (nearest < 0 || d < distance) {
            nearest = row;
            distance = d;
        }
    }
    return same >= 0 ? same : alike >= 0 ? alike : nearest;
}

bool CutLog(State& state, const std::string& path, bool makeViewLog) {
    if (!UseNetDataOfLog(state, path)) {
        return false;
    }
    CutOptions options;
    options.makeViewLog = makeViewLog;
    options.boardCut = !state.settings.ChkNoBoardCut;
    options.lockWait = state.cutLockWait;
    // This is the log layer's CutRawLog, which takes the net data and options, not the viewer
    // command of that name, which takes the State and calls CutLog.
    return CutRawLog(state.net, state.programDir, state.fb(), path, options).ok;
}

bool CutOnly(State& state, const std::string& path) {
    if (!UseNetDataOfLog(state, path)) {
        return false;
    }
    CutOptions options;
    options.makeViewLog = false;
    options.boardCut = true;
    options.lockWait = state.cutLockWait;
    return CutRawLog(state.net, state.programDir, state.fb(), path, options).ok;
}

}  // namespace qwd
