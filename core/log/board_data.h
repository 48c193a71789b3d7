#pragma once

#include <string>

namespace qwd {

struct State;

// Rebuilds state.log.Boards from the board data file. False (after its
// message) when the file cannot be opened; the board table then stays.
bool ReadBoardData(State& state, const std::string& path);

}  // namespace qwd
