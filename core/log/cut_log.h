#pragma once
// Cutting a raw log into the per-board cut files and the view log.

#include <string>
#include <string_view>

namespace qwd {

struct State;

// Cuts the raw log at `path`. False (after its message) when it cannot be opened.
bool CutLog(State& state, const std::string& path, bool makeViewLog);

// Cutting only: the board cut files whatever ChkNoBoardCut says (the
// setting keeps its value), and no view log articles.
bool CutOnly(State& state, const std::string& path);

// The cut file of a board ("Mail" for mail) in `cutlogdir`, as both cutting
// and the viewer name it. Characters that file systems refuse and path
// separators are mapped, so a board ID can never lead outside `cutlogdir`.
std::string CutFileName(const State& state, std::string_view boardID);

}  // namespace qwd
