/*
 * Loads the list of boards, one record for each usable line, and brings board IDs to the one form,
 * without trailing blanks, in which they can be compared.
 */
#include "core/network/board_data.h"

#include <vector>

#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/text_file.h"

namespace qwd {

std::string_view UnpaddedBoardID(std::string_view id) {
    constexpr std::string_view kIdeographicSpace = "\u3000";
    // The two kinds of blank may be mixed, so each pass takes off one and looks again; an ID of
    // blanks alone ends up empty.
    for (;;) {
        if (id.ends_with(' ')) {
            id.remove_suffix(1);
        } else if (id.ends_with(kIdeographicSpace)) {
            id.remove_suffix(kIdeographicSpace.size());
        } else {
            return id;
        }
    }
}

bool ReadBoardData(const std::string& path, Charset cs, std::vector<BoardRec>& boards,
                   Feedback& fb) {
    std::vector<std::string> lines;
    FileResult read;
    {
        BusyScope busy(fb);
        read = ReadTextLines(path, cs, lines);
    }
    if (!read) {
        fb.Beep();
        fb.Message(OpenProblemText(path, read.problem, path + "がありません"), Icon::Stop,
                   kErrorTitle);
        return false;
    }
    // Fresh records have Count and FirstArticle at 0, so a log must be indexed again once they
    // replace `boards`.
    std::vector<BoardRec> parsed;
    for (const std::string& line : lines) {
        if (line.empty() || line.front() == '[' || line.front() == ';') {
            continue;
        }
        BoardRec board;
        // The first "=" splits the line: "12=A=B" gives ID "12" and name "A=B".
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            board.BoardName = Trim(line);
        } else {
            board.BoardID = UnpaddedBoardID(Trim(std::string_view(line).substr(0, eq)));
            board.BoardName = Trim(std::string_view(line).substr(eq + 1));
        }
        parsed.push_back(std::move(board));
    }
    boards = std::move(parsed);
    return true;
}

}  // namespace qwd
