#include "core/log/article_rows.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#include "core/settings/settings.h"
#include "core/text/chars.h"

namespace qwd {

namespace {

constexpr std::string_view kFullWidthColon = "：";
constexpr std::string_view kIndentUnit = "　";

// A row with thousands of leading spaces cannot be read anyway, and a log whose
// articles answer each other in one long chain would otherwise make the row
// texts grow with the square of the chain's length.
constexpr size_t kMaxIndent = 200;

// Backs a large buffer just allocated, not yet written, with huge pages
// where the system gives them: one fault per 2 MiB instead of per 4 KiB.
void AdviseHugePages(void* data, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    if (bytes < 2 * kHuge) {
        return;
    }
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

// Room for `n` elements in a vector about to be filled afresh (what it
// holds may be dropped), a large one backed by huge pages.
template <typename T>
void ReserveFresh(std::vector<T>& v, size_t n) {
    if (v.capacity() < n) {
        std::vector<T> fresh;
        fresh.reserve(n);
        AdviseHugePages(fresh.data(), n * sizeof(T));
        v.swap(fresh);
    }
}

// The widest indent, so that any indent is one append.
struct Indents {
    char text[kMaxIndent * kIndentUnit.size()];
    constexpr Indents() : text() {
        for (size_t i = 0; i < sizeof text; ++i) {
            text[i] = kIndentUnit[i % kIndentUnit.size()];
        }
    }
};
constexpr Indents kIndents;

void AppendIndent(std::string& out, size_t depth) {
    if (depth > 0) {
        out.append(kIndents.text, std::min(depth, kMaxIndent) * kIndentUnit.size());
    }
}

}  // namespace

RowFormat RowFormat::From(const Settings& s) {
    RowFormat f;
    f.board = s.ChkBoardNumber;
    f.number = s.ChkArticleNumber;
    f.writerID = s.ChkWriterID;
    f.writerName = s.ChkWriterName;
    f.tree = s.ChkTreeView;
    f.treeViewLoc = s.TreeViewLoc;
    return f;
}

namespace {

void AppendNumber(std::string& out, int32_t n) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
}

// Appends the row prefix to `out`; true when at least one option is on.
template <typename A>
bool AppendRowPrefix(std::string& out, const RowFormat& f, const A& a, bool mail) {
    // Only the prefix's own characters may lose a ":", never what stands before it.
    const size_t start = out.size();
    auto dropColon = [&] {
        if (out.size() > start && out.back() == ':') {
            out.pop_back();
        }
    };
    if (f.board) {
        out += mail ? std::string_view("Mail") : std::string_view(a.BoardID);
        out += ':';
    }
    if (f.number) {
        AppendNumber(out, a.Number);
        out += ':';
    }
    if (f.writerID) {
        out += a.WriterID;
        out += ':';
    }
    if (f.writerName) {
        dropColon();
        out += '[';
        out += a.Writer;
        out += ']';
    }
    dropColon();
    return f.HasPrefix();
}

template <typename A>
void AppendMailRow(std::string& out, const RowFormat& f, const A& a) {
    AppendRowPrefix(out, f, a, true);
    out += kFullWidthColon;
    out += a.Title;
}

template <typename A>
void AppendLogOrderRow(std::string& out, const RowFormat& f, const A& a) {
    if (AppendRowPrefix(out, f, a, false)) {
        out += '\t';
    }
    out += a.Title;
}

template <typename A>
void AppendTreeRow(std::string& out, const RowFormat& f, const A& a, size_t depth) {
    const bool indentFirst = f.treeViewLoc == 1;  // the indent before the prefix
    if (indentFirst) {
        AppendIndent(out, depth);
    }
    if (AppendRowPrefix(out, f, a, false) && !indentFirst) {
        out += '\t';
    }
    if (!indentFirst) {
        AppendIndent(out, depth);
    }
    out += a.Title;
}

template <typename A>
size_t PrefixCapacity(const A& a) {
    return a.BoardID.size() + a.WriterID.size() + a.Writer.size() + a.Title.size() + 24;
}

template <typename A>
std::string MailRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    AppendMailRow(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string LogOrderRow(const Settings& s, const A& a) {
    std::string row;
    row.reserve(PrefixCapacity(a));
    AppendLogOrderRow(row, RowFormat::From(s), a);
    return row;
}

template <typename A>
std::string TreeRow(const Settings& s, const A& a, size_t depth) {
    std::string row;
    row.reserve(PrefixCapacity(a) + kIndentUnit.size() * std::min(depth, kMaxIndent));
    AppendTreeRow(row, RowFormat::From(s), a, depth);
    return row;
}

}  // namespace

std::string MailRowText(const Settings& s, const ArticleView& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleView& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleView& a, size_t depth) {
    return TreeRow(s, a, depth);
}
std::string MailRowText(const Settings& s, const ArticleRec& a) {
    return MailRow(s, a);
}
std::string LogOrderRowText(const Settings& s, const ArticleRec& a) {
    return LogOrderRow(s, a);
}
std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth) {
    return TreeRow(s, a, depth);
}

std::vector<size_t> BoardArticleIndexes(const LogModel& log, std::string_view boardID) {
    std::vector<size_t> out;
    const ArticleTable& t = log.BBSArticles;
    const uint32_t board = t.FindBoardID(boardID);
    if (board == ArticleTable::kNoBoard) {
        return out;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.BoardIndex(i) == board) {
            out.push_back(i);
        }
    }
    return out;
}

namespace {

// A value with the board position it belongs to, sorted by value.
struct KeyPos {
    uint32_t key;
    uint32_t pos;
};

// Stable least-significant-digit radix sort by `key`, 11 bits a pass and only
// as many passes as `maxKey` needs: a few sequential sweeps instead of a hash
// table, whose random probes miss the cache on large boards.
void SortByKey(std::vector<KeyPos>& a, std::vector<KeyPos>& tmp, uint32_t maxKey) {
    constexpr unsigned kBits = 11;
    constexpr size_t kBuckets = size_t{1} << kBits;
    tmp.resize(a.size());
    for (unsigned shift = 0; shift < 32 && (shift == 0 || (maxKey >> shift) != 0); shift += kBits) {
        size_t count[kBuckets + 1] = {};
        for (const KeyPos& e : a) {
            ++count[((e.key >> shift) & (kBuckets - 1)) + 1];
        }
        for (size_t k = 1; k <= kBuckets; ++k) {
            count[k] += count[k - 1];
        }
        for (const KeyPos& e : a) {
            tmp[count[(e.key >> shift) & (kBuckets - 1)]++] = e;
        }
        a.swap(tmp);
    }
}

}  // namespace

// The list is rearranged one head at a time: the article at the head of what is
// left is final; then every remaining article that answers it moves to the
// front. Those that move are exactly the remaining members of one "group"
// (articles sharing a ResFrom value), and a group's members always keep their
// log order among themselves. So what is left is a stack of moved groups
// followed by the never-moved articles in log order, and each step is O(1)
// (amortized). The groups, and the group answering each article, are one per
// number when the numbers are dense, else found by sorting (see below).
// Calls place(p, depth) for each board position p (0-based, log order) in tree order.
// Per group: its members (a stretch of `members`) and how far they are placed.
struct Group {
    uint32_t next;  // first unplaced member
    uint32_t end;
};
// A moved group on the stack, with the depth its members are placed at.
struct Moved {
    uint32_t group;
    uint32_t depth;
};
struct TreeArticle {
    uint32_t group;    // the group it belongs to (by its ResFrom)
    uint32_t answers;  // the group answering it (ResFrom = its Number), or none
};
// An article's ResFrom and Number, copied out of the table in one pass.
struct TreeNumbers {
    int32_t resFrom;
    int32_t number;
};
// The tables of one walk, kept for the next one: a large board would
// otherwise have all of their pages faulted in afresh each time it is shown.
struct TreeScratch {
    std::vector<TreeNumbers> numbers;
    int64_t low = 0, high = 0;  // the range of all numbers and ResFroms
    std::vector<KeyPos> keys, tmp;
    std::vector<uint32_t> members, groupKey;
    std::vector<Group> groups;
    std::vector<TreeArticle> article;
    std::vector<Moved> stack;
    std::vector<uint8_t> done;  // per board position: placed

    void Clear() {
        numbers.clear();
        low = INT64_MAX;
        high = INT64_MIN;
    }
    void Add(int32_t resFrom, int32_t number) {
        numbers.push_back({resFrom, number});
        low = std::min({low, int64_t{resFrom}, int64_t{number}});
        high = std::max({high, int64_t{resFrom}, int64_t{number}});
    }
};

namespace {

// This thread's scratch.
TreeScratch& Scratch() {
    thread_local TreeScratch scratch;
    return scratch;
}

}  // namespace

constexpr uint32_t kNoGroup = static_cast<uint32_t>(-1);

// Groups when the keys span few more values than there are articles (numbers
// as a board hands them out): a group for every key, so that an article's
// group and the group answering it are its ResFrom and its Number, in
// sequential passes over the board.
template <typename Key>
void GroupByKey(Key key, uint32_t maxKey, TreeScratch& scratch) {
    const std::vector<TreeNumbers>& numbers = scratch.numbers;
    const size_t n = numbers.size();
    std::vector<Group>& groups = scratch.groups;
    ReserveFresh(groups, size_t{maxKey} + 1);
    groups.assign(size_t{maxKey} + 1, Group{0, 0});
    for (size_t p = 0; p < n; ++p) {
        ++groups[key(numbers[p].resFrom)].end;
    }
    // Each group given its stretch of `members`, in key order.
    uint32_t begin = 0;
    for (Group& g : groups) {
        const uint32_t size = g.end;
        g.next = g.end = begin;
        begin += size;
    }
    for (size_t p = 0; p < n; ++p) {
        scratch.members[groups[key(numbers[p].resFrom)].end++] = static_cast<uint32_t>(p);
    }
}

// Groups for keys spread over a wide range: the articles sorted by ResFrom
// (stable, so members stay in log order) and by Number, both sorted lists
// walked together.
template <typename Key>
void GroupBySorting(Key key, uint32_t maxKey, TreeScratch& scratch) {
    const std::vector<TreeNumbers>& numbers = scratch.numbers;
    const size_t n = numbers.size();
    std::vector<KeyPos>& keys = scratch.keys;
    std::vector<uint32_t>& groupKey = scratch.groupKey;
    std::vector<Group>& groups = scratch.groups;
    std::vector<TreeArticle>& article = scratch.article;
    keys.resize(n);
    groupKey.clear();
    for (size_t p = 0; p < n; ++p) {
        keys[p] = {key(numbers[p].resFrom), static_cast<uint32_t>(p)};
    }
    SortByKey(keys, scratch.tmp, maxKey);
    for (size_t k = 0; k < n; ++k) {
        const KeyPos e = keys[k];
        if (k == 0 || e.key != keys[k - 1].key) {
            groups.push_back({static_cast<uint32_t>(k), 0});
            groupKey.push_back(e.key);
        }
        groups.back().end = static_cast<uint32_t>(k + 1);
        scratch.members[k] = e.pos;
        article[e.pos].group = static_cast<uint32_t>(groups.size() - 1);
    }
    for (size_t p = 0; p < n; ++p) {
        keys[p] = {key(numbers[p].number), static_cast<uint32_t>(p)};
    }
    SortByKey(keys, scratch.tmp, maxKey);
    for (size_t k = 0, g = 0; k < n; ++k) {
        const KeyPos e = keys[k];
        while (g < groupKey.size() && groupKey[g] < e.key) {
            ++g;
        }
        article[e.pos].answers =
            g < groupKey.size() && groupKey[g] == e.key ? static_cast<uint32_t>(g) : kNoGroup;
    }
}

// The walk over the groups made: groupOf(p) is the group board position p
// belongs to, answersOf(p) the group answering it (or kNoGroup).
template <typename GroupOf, typename AnswersOf, typename Place>
void WalkGroups(TreeScratch& scratch, GroupOf groupOf, AnswersOf answersOf, Place& place) {
    const size_t n = scratch.numbers.size();
    const uint32_t* members = scratch.members.data();
    Group* groups = scratch.groups.data();
    ReserveFresh(scratch.done, n);
    scratch.done.assign(n, 0);
    uint8_t* done = scratch.done.data();
    // The stack of moved groups. A group moved again (a repeated number) is
    // pushed again; its older entry is below, so by the time that one is on
    // top the group has been used up, and it is dropped like any used-up one.
    // It grows as deep as the tree goes, seldom far.
    std::vector<Moved>& stack = scratch.stack;
    stack.clear();

    size_t rest = 0;  // next log position not placed from the stack
    for (size_t placed = 0; placed < n; ++placed) {
        while (!stack.empty() &&
               groups[stack.back().group].next == groups[stack.back().group].end) {
            stack.pop_back();
        }
        size_t p;
        uint32_t depth;
        if (!stack.empty()) {
            const Moved top = stack.back();
            p = members[groups[top.group].next++];
            depth = top.depth;
        } else {
            // Every moved group is used up, so all before `rest` are placed,
            // and what is not placed yet has never moved.
            while (done[rest]) {
                ++rest;
            }
            p = rest++;
            ++groups[groupOf(p)].next;
            depth = 0;
        }
        done[p] = 1;
        place(p, depth);

        const uint32_t a = answersOf(p);
        if (a != kNoGroup && groups[a].next != groups[a].end) {
            stack.push_back({a, depth + 1});
        }
    }
}

// Walks the articles whose numbers scratch.numbers holds (in log order).
template <typename Place>
void WalkTree(TreeScratch& scratch, Place&& place) {
    const size_t n = scratch.numbers.size();
    if (n == 0) {
        return;
    }
    // Keys relative to the smallest value, so that few passes are needed.
    const int64_t low = scratch.low;
    const uint32_t maxKey = static_cast<uint32_t>(scratch.high - low);
    auto key = [low](int32_t v) { return static_cast<uint32_t>(int64_t{v} - low); };

    scratch.groups.clear();
    ReserveFresh(scratch.members, n);
    scratch.members.resize(n);
    if (maxKey <= 2 * n + 1024) {
        GroupByKey(key, maxKey, scratch);
        const TreeNumbers* numbers = scratch.numbers.data();
        WalkGroups(
            scratch, [&](size_t p) { return key(numbers[p].resFrom); },
            [&](size_t p) { return key(numbers[p].number); }, place);
    } else {
        ReserveFresh(scratch.article, n);
        scratch.article.resize(n);
        GroupBySorting(key, maxKey, scratch);
        const TreeArticle* article = scratch.article.data();
        WalkGroups(
            scratch, [&](size_t p) { return article[p].group; },
            [&](size_t p) { return article[p].answers; }, place);
    }
}

std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles) {
    std::vector<TreeEntry> out;
    out.reserve(boardArticles.size());
    const ArticleTable& t = log.BBSArticles;
    TreeScratch& scratch = Scratch();
    scratch.Clear();
    for (size_t i : boardArticles) {
        scratch.Add(t.ResFrom(i), t.Number(i));
    }
    WalkTree(scratch, [&](size_t p, size_t depth) { out.push_back({boardArticles[p], depth}); });
    return out;
}

namespace {

// A board from which on a second thread is worth its start.
constexpr size_t kLargeBoard = 50000;

// The articles of board entry `entry` (k >= 1), as indexes into BBSArticles
// in log order; none when the entry has no articles. In the same pass over
// the table, their numbers go into `numbers` (when given) for a tree walk.
std::vector<uint32_t> BoardIndexes(const LogModel& log, size_t entry, TreeScratch* numbers) {
    std::vector<uint32_t> indexes;
    if (numbers) {
        numbers->Clear();
    }
    if (entry == 0 || entry > log.Boards.size() || log.Boards[entry - 1].Count == 0) {
        return indexes;
    }
    const ArticleTable& t = log.BBSArticles;
    const uint32_t board = t.FindBoardID(log.Boards[entry - 1].BoardID);
    indexes.reserve(log.Boards[entry - 1].Count);
    if (numbers) {
        ReserveFresh(numbers->numbers, log.Boards[entry - 1].Count);
    }
    for (size_t i = 0; board != ArticleTable::kNoBoard && i < t.size(); ++i) {
        if (t.BoardIndex(i) == board) {
            indexes.push_back(static_cast<uint32_t>(i));
            if (numbers) {
                numbers->Add(t.ResFrom(i), t.Number(i));
            }
        }
    }
    return indexes;
}

}  // namespace

RowList BoardRowList(const Settings& s, const LogModel& log, size_t entry) {
    RowList list;
    list.format = RowFormat::From(s);
    if (entry == 0) {
        list.mail = true;
        list.format.tree = false;  // the mailbox is never a tree
        list.rows.resize(log.MailArticles.size());
        for (size_t i = 0; i < list.rows.size(); ++i) {
            list.rows[i].article = static_cast<uint32_t>(i);
        }
        return list;
    }
    if (entry > log.Boards.size() || log.Boards[entry - 1].Count == 0) {
        return list;
    }
    TreeScratch& scratch = Scratch();
    const std::vector<uint32_t> indexes =
        BoardIndexes(log, entry, list.format.tree ? &scratch : nullptr);
    list.rows.reserve(indexes.size());
    if (list.format.tree) {
        WalkTree(scratch, [&](size_t p, size_t depth) {
            list.rows.push_back({static_cast<uint32_t>(indexes[p]),
                                 static_cast<uint32_t>(std::min<size_t>(depth, UINT32_MAX))});
        });
    } else {
        for (uint32_t i : indexes) {
            list.rows.push_back({i, 0});
        }
    }
    return list;
}

void AppendRowText(std::string& out, const LogModel& log, const RowList& list, size_t r) {
    const RowRef row = list.rows[r];
    if (list.mail) {
        AppendMailRow(out, list.format, log.MailArticles[row.article]);
    } else if (list.format.tree) {
        AppendTreeRow(out, list.format, log.BBSArticles[row.article], row.depth);
    } else {
        AppendLogOrderRow(out, list.format, log.BBSArticles[row.article]);
    }
}

std::string RowText(const LogModel& log, const RowList& list, size_t r) {
    std::string text;
    AppendRowText(text, log, list, r);
    return text;
}

int64_t RowPosition(const LogModel& log, const RowList& list, size_t r) {
    const uint32_t i = list.rows[r].article;
    return list.mail ? log.MailArticles.Position(i) : log.BBSArticles.Position(i);
}

void ForEachRowText(const LogModel& log, const RowList& list,
                    const std::function<void(size_t, std::string_view)>& each) {
    // A tree's rows visit their articles out of log order, where the
    // processor's own prefetching does not follow: the board's articles are
    // read ahead in log order instead, so that the next rows find theirs in
    // cache.
    constexpr size_t kReadAhead = 256;
    const ArticleTable& t = log.BBSArticles;
    const bool readAhead = list.format.tree && !list.empty();
    const uint32_t board = readAhead ? t.BoardIndex(list.rows[0].article) : 0;
    size_t ahead = 0;  // the articles before it are read ahead
    std::string text;
    for (size_t r = 0; r < list.size(); ++r) {
        const size_t article = list.rows[r].article;
        if (readAhead && article + kReadAhead > ahead) {
            for (const size_t to = std::min(t.size(), article + 2 * kReadAhead); ahead < to;
                 ++ahead) {
                if (t.BoardIndex(ahead) == board) {
                    __builtin_prefetch(t.Writer(ahead).data());
                }
            }
        }
        text.clear();
        AppendRowText(text, log, list, r);
        each(r, text);
    }
}

namespace {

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

std::string CounterText(const LogModel& log, long selectedRow, size_t rows) {
    size_t total = log.MailCount() + log.BBSCount();
    if (total == 0) {
        return "ありません";
    }
    long shown = selectedRow < 0 ? 0 : selectedRow + 1;
    return std::to_string(shown) + "/" + std::to_string(rows) + " (" + std::to_string(total) + ")";
}

ArticleRec SelectedArticle(const LogModel& log, size_t entry, long row,
                           const std::vector<int64_t>& rowPositions) {
    if (row < 0) {
        return {};
    }
    size_t r = static_cast<size_t>(row);
    if (entry == 0) {
        return r < log.MailArticles.size() ? log.MailArticles[r].ToRec() : ArticleRec{};
    }
    if (r >= rowPositions.size()) {
        return {};
    }
    const ArticleTable& t = log.BBSArticles;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.Position(i) == rowPositions[r]) {
            return t[i].ToRec();
        }
    }
    return {};
}

std::vector<int64_t> RowPositions(const LogModel& log, const RowList& list) {
    std::vector<int64_t> out(list.size());
    for (size_t r = 0; r < list.size(); ++r) {
        out[r] = RowPosition(log, list, r);
    }
    return out;
}

}  // namespace qwd
