#pragma once
// The in-memory picture of the open log: the board table and the two article
// tables. Articles are located by the byte position of their header line;
// their text is always read back from the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/network/board_data.h"

namespace qwd {

struct ArticleRec {
    int64_t Position = 0;  // 1-based byte position of the header line
    std::string BoardID;   // "Mail" for mail
    int32_t Number = 0;
    std::string Writer;
    std::string WriterID;
    std::string Title;
    int32_t ResFrom = 0;
};

// Entries are counted from 1 where the program names them (FirstArticle, a
// board list entry): entry i is [i - 1].
struct LogModel {
    std::vector<BoardRec> Boards;
    std::vector<ArticleRec> MailArticles;
    std::vector<ArticleRec> BBSArticles;

    size_t BoardCount() const { return Boards.size(); }
    size_t MailCount() const { return MailArticles.size(); }
    size_t BBSCount() const { return BBSArticles.size(); }
};

}  // namespace qwd
