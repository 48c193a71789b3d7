/*
 * Turns each line of a text file into one board record, an ID and a name split at an equals sign,
 * and swaps the finished table into the shared state only after the whole file was read.
 */
#include "core/log/board_data.h"

#include <vector>

#include "core/app/state.h"
#include "core/text/chars.h"
#include "core/text/text_file.h"

namespace qwd {

bool ReadBoardData(State& state, const std::string& path) {
    std::vector<std::string> lines;
    bool read = false;
    OpenProblem problem = OpenProblem::None;
    {
        // The inner block ends the busy state before a failure message is shown.
        BusyScope busy(state.fb());
        read = ReadTextLines(path, state.net.charset, lines, nullptr, &problem);
    }
    if (!read) {
        state.fb().Beep();
        state.fb().Message(OpenProblemText(path, problem, path + "がありません"), Icon::Stop,
                           kErrorTitle);
        return false;
    }
    std::vector<BoardRec> boards;
    for (const std::string& line : lines) {
        if (line.empty() || line.front() == '[' || line.front() == ';') {
            continue;
        }
        BoardRec board;
        // Only the first '=' splits: "a=b=c" gives ID "a" and name "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            board.BoardName = Trim(line);
        } else {
            board.BoardID = Trim(std::string_view(line).substr(0, eq));
            board.BoardName = Trim(std::string_view(line).substr(eq + 1));
        }
        boards.push_back(std::move(board));
    }
    // File order is kept, since list entry k stands for Boards[k - 1].
    state.log.Boards = std::move(boards);
    return true;
}

}  // namespace qwd
