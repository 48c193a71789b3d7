#include "core/log/article_rows.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <thread>

#include "core/text/chars.h"

namespace qwd {

namespace {

// A board from which on a second thread is worth its start.
constexpr size_t kLargeBoard = 50000;

// Display columns of a field without Tab, quickly for ASCII text.
bool FieldWidth(std::string_view field, size_t* width) {
    size_t i = 0;
    while (i < field.size() && static_cast<unsigned char>(field[i]) < 0x80 && field[i] != '\t') {
        ++i;
    }
    if (i == field.size()) {
        *width = field.size();
        return true;
    }
    if (field.find('\t', i) != std::string_view::npos) {
        return false;
    }
    *width = i + TextWidth(field.substr(i));
    return true;
}

size_t Digits(int32_t n) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    return static_cast<size_t>(end - digits);
}

}  // namespace

namespace {

// Display columns of the text before the first Tab of an article's row, or
// false when the row has no Tab. Only where an indent stands before the
// prefix does the depth matter; `row` makes that row's text.
template <typename MakeRow>
bool TabWidth(const RowFormat& f, const ArticleView& a, bool mail, MakeRow&& row, std::string& text,
              size_t* width) {
    const bool tabAfterPrefix = !mail && f.HasPrefix() && (!f.tree || f.treeViewLoc != 1);
    if (tabAfterPrefix) {
        // The prefix's width from its fields, when none of them holds a Tab.
        size_t w = 0, part = 0, parts = 0;
        bool plain = true;
        if (f.board) {
            plain = plain && FieldWidth(a.BoardID, &part);
            w += part + 1;
            ++parts;
        }
        if (f.number) {
            w += Digits(a.Number) + 1;
            ++parts;
        }
        if (f.writerID) {
            plain = plain && FieldWidth(a.WriterID, &part);
            w += part + 1;
            ++parts;
        }
        if (parts > 0) {
            --w;  // the last ":"
        }
        if (f.writerName) {
            plain = plain && FieldWidth(a.Writer, &part);
            w += part + 2;
        }
        if (plain) {
            *width = w;
            return true;
        }
    } else {
        auto hasTab = [](std::string_view t) { return t.find('\t') != std::string_view::npos; };
        if (!hasTab(a.Title) && !hasTab(a.Writer) && !hasTab(a.WriterID) &&
            (mail || !hasTab(a.BoardID))) {
            return false;  // a row without a Tab
        }
    }
    // Otherwise as the row shows it: the text before its first Tab.
    text.clear();
    row(text);
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) {
        return false;
    }
    *width = TextWidth(std::string_view(text).substr(0, tab));
    return true;
}

}  // namespace

namespace {

// Whether what stands before a Tab does not depend on the depth, so that the
// title column can be counted over the articles in log order.
bool TabColumnsInLogOrder(const RowFormat& f, bool mail) {
    return mail || !f.tree || (f.treeViewLoc != 1 && f.HasPrefix());
}

// The title column over the articles [from, to) of table board `board` (or
// of the whole mailbox), in log order, which reads the tables in file order.
size_t LogOrderTabColumns(const LogModel& log, const RowFormat& f, bool mail, uint32_t board,
                          size_t limit, size_t from = 0, size_t to = SIZE_MAX) {
    const ArticleTable& t = mail ? log.MailArticles : log.BBSArticles;
    size_t widest = 0;
    size_t w = 0;
    std::string text;
    for (size_t i = from; i < std::min(to, t.size()) && widest < limit; ++i) {
        if (!mail && t.BoardIndex(i) != board) {
            continue;
        }
        const ArticleView a = t[i];
        auto row = [&](std::string& out) {
            if (mail) {
                AppendMailRow(out, f, a);
            } else {
                AppendLogOrderRow(out, f, a);  // the same text before the Tab as a tree row
            }
        };
        if (TabWidth(f, a, mail, row, text, &w)) {
            widest = std::max(widest, w);
        }
    }
    return std::min(widest, limit);
}

// The title column of a large board's rows in log order, counted in pieces
// of the table on threads of their own while the caller lists the rows; all
// only read the tables.
class TabColumnCounter {
  public:
    TabColumnCounter(const LogModel& log, const RowFormat& f, uint32_t board, size_t limit) {
        const size_t n = log.BBSArticles.size();
        const unsigned k = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        m_widest.assign(k, 0);
        for (unsigned i = 0; i < k; ++i) {
            auto count = [this, &log, f, board, limit, i, from = n * i / k, to = n * (i + 1) / k] {
                m_widest[i] = LogOrderTabColumns(log, f, false, board, limit, from, to);
            };
            try {
                m_threads.emplace_back(count);
            } catch (const std::system_error&) {
                count();  // no thread to be had: counted here
            }
        }
    }
    ~TabColumnCounter() { Join(); }
    TabColumnCounter(const TabColumnCounter&) = delete;
    TabColumnCounter& operator=(const TabColumnCounter&) = delete;

    size_t Result() {
        Join();
        return *std::max_element(m_widest.begin(), m_widest.end());
    }

  private:
    void Join() {
        for (std::thread& t : m_threads) {
            t.join();
        }
        m_threads.clear();
    }

    std::vector<size_t> m_widest;  // per piece, sized before the threads start
    std::vector<std::thread> m_threads;
};

}  // namespace

size_t RowTabColumns(const LogModel& log, const RowList& list, size_t limit) {
    const RowFormat& f = list.format;
    if (list.empty()) {
        return 0;
    }
    if (TabColumnsInLogOrder(f, list.mail)) {
        const uint32_t board = list.mail ? 0 : log.BBSArticles.BoardIndex(list.rows[0].article);
        return LogOrderTabColumns(log, f, list.mail, board, limit);
    }
    size_t widest = 0;
    size_t w = 0;
    std::string text;
    for (size_t r = 0; r < list.size() && widest < limit; ++r) {
        const ArticleView a = log.BBSArticles[list.rows[r].article];
        auto row = [&](std::string& out) { AppendRowText(out, log, list, r); };
        if (TabWidth(f, a, false, row, text, &w)) {
            widest = std::max(widest, w);
        }
    }
    return std::min(widest, limit);
}

RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry, size_t limit,
                     size_t* tabColumns) {
    const RowFormat f = RowFormat::From(s);
    const bool large =
        entry != 0 && entry <= log.Boards.size() && log.Boards[entry - 1].Count >= kLargeBoard;
    if (large && TabColumnsInLogOrder(f, false)) {
        const uint32_t board = log.BBSArticles.FindBoardID(log.Boards[entry - 1].BoardID);
        TabColumnCounter counter(log, f, board, limit);
        RowList list = BoardRowList(s, log, entry);
        *tabColumns = list.empty() ? 0 : counter.Result();
        return list;
    }
    RowList list = BoardRowList(s, log, entry);
    *tabColumns = RowTabColumns(log, list, limit);
    return list;
}

}  // namespace qwd
