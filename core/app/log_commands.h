#pragma once
// The log commands in the program's terms: they take the State and hand its
// parts to the log layer, in the order the program reads its files, and they
// alone write the program's choice of network (NetDataIndex, net) when a log
// is opened.

#include <string>

namespace qwd {

class LineReader;
struct State;

// Reads the net data of the log that `reader` has just opened: a view log's
// banner selects the network it was cut from (NetDataIndex), any other log
// keeps the one in use. Reports a failure and returns false. Leaves the
// reader anywhere.
bool ReadLogNetData(State& state, LineReader& reader);

// The same for the log at `path`, opening it first (as search does before
// it reads a log). False after the message that opening the log would give.
bool PrepareLogNetData(State& state, const std::string& path);

// Rebuilds state.log for the log at `path` (re-reading the board data and
// the net data that belongs to the log). False after its messages.
bool IndexLog(State& state, const std::string& path);

// The viewer's cuts: with ChkNoBoardCut and the view log as asked, or
// cutting only (board cut files whatever ChkNoBoardCut says, no view log
// articles). True when the cut was made.
bool CutLog(State& state, const std::string& path, bool makeViewLog);
bool CutOnly(State& state, const std::string& path);

}  // namespace qwd
