#pragma once
// The log commands in the program's terms: they take the State and hand its
// parts to the log layer, in the order the program reads its files, and they
// alone write the program's choice of network (NetDataIndex, net) when a log
// is opened.

#include <cstdint>
#include <string>
#include <vector>

namespace qwd {

class LineReader;
struct ArticleRec;
struct LogModel;
struct State;

// Makes state.net the net data of NetDataFile entry `entry` as its file is
// on disk now: read again when it holds another entry's or the file changed
// since it was read; the network's signature and facemark files likewise.
// False after "ネットデータ読み込み失敗" (and the reader's own message).
bool UseNetData(State& state, int entry);

// The network's files as they are on disk now (for composing and cutting).
bool RefreshNetData(State& state);

// The NetDataFile entry the log at `path` belongs to (the view log's
// banner, the network whose folders hold it, the name patterns, else the
// entry in use); `bannerSource` is the source a banner names, null when the
// log has none. qwdtool's --net entry wins over all.
int NetworkOfLog(State& state, const std::string& path, const std::string* bannerSource);

// Reads the net data of the log at `path` that `reader` has just opened
// and makes it the one in use (NetDataIndex, net). Reports a failure and
// returns false. Leaves the reader anywhere.
bool ReadLogNetData(State& state, LineReader& reader, const std::string& path);

// The same for the log at `path`, opening it first (as search does before
// it reads a log). False after the message that opening the log would give.
bool PrepareLogNetData(State& state, const std::string& path);

// The network of a raw log about to be cut: as PrepareLogNetData, but a
// log that cannot be opened is left for the cut to report.
bool UseNetDataOfLog(State& state, const std::string& path);

// Rebuilds state.log for the log at `path` (re-reading the board data and
// the net data that belongs to the log). False after its messages. Notes
// how the log stood in state.LogStamp.
bool IndexLog(State& state, const std::string& path);

// True when the open log is no longer the file that was indexed (appended
// to, rewritten or replaced since).
bool OpenLogChanged(const State& state);

// After the log was indexed again: the row of board list entry `entry`
// (rows at `rowPositions`) that shows the article `was` or, when the log
// lost it, the article nearest its place. -1 without rows.
long NearestRow(const LogModel& log, size_t entry, const std::vector<int64_t>& rowPositions,
                const ArticleRec& was);

// The viewer's cuts, with the net data of the raw log's network: with
// ChkNoBoardCut and the view log as asked, or cutting only (board cut files
// whatever ChkNoBoardCut says, no view log articles). True when the cut
// was made.
bool CutLog(State& state, const std::string& path, bool makeViewLog);
bool CutOnly(State& state, const std::string& path);

}  // namespace qwd
