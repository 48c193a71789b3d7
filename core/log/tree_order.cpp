#include "core/log/tree_order.h"

#include <algorithm>

#include <sys/mman.h>

namespace qwd {

namespace {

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

// The list is rearranged one head at a time: the article at the head of what is
// left is final; then every remaining article that answers it moves to the
// front. Those that move are exactly the remaining members of one "group"
// (articles sharing a ResFrom value), and a group's members always keep their
// log order among themselves. So what is left is a stack of moved groups
// followed by the never-moved articles in log order, and each step is O(1)
// (amortized). The groups, and the group answering each article, are one per
// number when the numbers are dense, else found by sorting (see below).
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
// An article as it was added, in log order.
struct TreeInput {
    uint32_t article;  // index into its table
    int32_t resFrom;
    int32_t number;
};
// A group member as the walk takes it off the stack: all it needs in one
// place, read in the members' order, so that a step does not wait for
// reads scattered over the board.
struct Member {
    uint32_t p;            // board position (log order)
    uint32_t article;      // index into its table
    uint32_t answers;      // the group answering it, or none (also when that group is empty)
    uint32_t answersFrom;  // where in `members` that group starts (0 for none)
};
// The tables of one walk.
struct TreeScratch {
    std::vector<TreeInput> in;
    int64_t low = INT64_MAX, high = INT64_MIN;  // the range of all numbers and ResFroms
    std::vector<KeyPos> keys, tmp;
    std::vector<uint32_t> groupKey;
    std::vector<Member> members;
    std::vector<Group> groups;
    std::vector<TreeArticle> article;
    std::vector<Moved> stack;
    std::vector<uint8_t> done;  // per board position: placed
};

constexpr uint32_t kNoGroup = static_cast<uint32_t>(-1);

// Groups when the keys span few more values than there are articles (numbers
// as a board hands them out): a group for every key, so that an article's
// group and the group answering it are its ResFrom and its Number, in
// sequential passes over the board.
template <typename Key>
void GroupByKey(Key key, uint32_t maxKey, TreeScratch& scratch) {
    const TreeInput* in = scratch.in.data();
    const size_t n = scratch.in.size();
    std::vector<Group>& groups = scratch.groups;
    ReserveFresh(groups, size_t{maxKey} + 2);
    groups.assign(size_t{maxKey} + 2, Group{0, 0});
    for (size_t p = 0; p < n; ++p) {
        ++groups[key(in[p].resFrom)].end;
    }
    // Each group given its stretch of `members`, in key order (and one more
    // past the last, so that every group's size is the next one's start).
    uint32_t begin = 0;
    for (Group& g : groups) {
        const uint32_t size = g.end;
        g.next = g.end = begin;
        begin += size;
    }
    Member* members = scratch.members.data();
    for (size_t p = 0; p < n; ++p) {
        const uint32_t a = key(in[p].number);
        const bool answered = groups[a + 1].next != groups[a].next;
        members[groups[key(in[p].resFrom)].end++] = {static_cast<uint32_t>(p), in[p].article,
                                                     answered ? a : kNoGroup, groups[a].next};
    }
    groups.pop_back();
}

// Groups for keys spread over a wide range: the articles sorted by ResFrom
// (stable, so members stay in log order) and by Number, both sorted lists
// walked together.
template <typename Key>
void GroupBySorting(Key key, uint32_t maxKey, TreeScratch& scratch) {
    const TreeInput* in = scratch.in.data();
    const size_t n = scratch.in.size();
    std::vector<KeyPos>& keys = scratch.keys;
    std::vector<uint32_t>& groupKey = scratch.groupKey;
    std::vector<Group>& groups = scratch.groups;
    TreeArticle* article = scratch.article.data();
    Member* members = scratch.members.data();
    keys.resize(n);
    groupKey.clear();
    for (size_t p = 0; p < n; ++p) {
        keys[p] = {key(in[p].resFrom), static_cast<uint32_t>(p)};
    }
    SortByKey(keys, scratch.tmp, maxKey);
    for (size_t k = 0; k < n; ++k) {
        const KeyPos e = keys[k];
        if (k == 0 || e.key != keys[k - 1].key) {
            groups.push_back({static_cast<uint32_t>(k), 0});
            groupKey.push_back(e.key);
        }
        groups.back().end = static_cast<uint32_t>(k + 1);
        members[k].p = e.pos;
        article[e.pos].group = static_cast<uint32_t>(groups.size() - 1);
    }
    for (size_t p = 0; p < n; ++p) {
        keys[p] = {key(in[p].number), static_cast<uint32_t>(p)};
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
    for (size_t k = 0; k < n; ++k) {
        Member& m = members[k];
        m.article = in[m.p].article;
        m.answers = article[m.p].answers;
        m.answersFrom = m.answers == kNoGroup ? 0 : groups[m.answers].next;
    }
}

// The walk over the groups made, each row written to `out`: groupOf(p) is
// the group board position p belongs to, answersOf(p) the group answering it
// (or kNoGroup).
template <typename GroupOf, typename AnswersOf>
void WalkGroups(TreeScratch& scratch, GroupOf groupOf, AnswersOf answersOf, RowRef* out) {
    const size_t n = scratch.in.size();
    const TreeInput* in = scratch.in.data();
    const Member* members = scratch.members.data();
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
        uint32_t article, answers, depth;
        if (!stack.empty()) {
            const Moved top = stack.back();
            const uint32_t k = groups[top.group].next++;
            const Member& m = members[k];
            // Next comes its first answer, else its next sibling's: both
            // fetched now, side by side rather than one read after the other.
            __builtin_prefetch(&members[m.answersFrom]);
            if (k + 1 < n && members[k + 1].answers != kNoGroup) {
                __builtin_prefetch(&groups[members[k + 1].answers]);
                __builtin_prefetch(&members[members[k + 1].answersFrom]);
            }
            p = m.p;
            article = m.article;
            answers = m.answers;
            depth = top.depth;
        } else {
            // Every moved group is used up, so all before `rest` are placed,
            // and what is not placed yet has never moved.
            while (done[rest]) {
                ++rest;
            }
            p = rest++;
            ++groups[groupOf(p)].next;
            article = in[p].article;
            answers = answersOf(p);
            depth = 0;
        }
        done[p] = 1;
        out[placed] = {article, depth};

        // Pushed even when its members are all placed already (a repeated
        // number): the next step drops it, having read its group anyway.
        if (answers != kNoGroup) {
            stack.push_back({answers, depth + 1});
        }
    }
}

// Walks the articles added (in log order): their rows in tree order to `out`.
void WalkTree(TreeScratch& scratch, RowRef* out) {
    const size_t n = scratch.in.size();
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
    const TreeInput* in = scratch.in.data();
    if (maxKey <= 2 * n + 1024) {
        GroupByKey(key, maxKey, scratch);
        WalkGroups(
            scratch, [&](size_t p) { return key(in[p].resFrom); },
            [&](size_t p) { return key(in[p].number); }, out);
    } else {
        ReserveFresh(scratch.article, n);
        scratch.article.resize(n);
        GroupBySorting(key, maxKey, scratch);
        const TreeArticle* article = scratch.article.data();
        WalkGroups(
            scratch, [&](size_t p) { return article[p].group; },
            [&](size_t p) { return article[p].answers; }, out);
    }
}

}  // namespace

struct TreeWalk::Tables : TreeScratch {};

TreeWalk::TreeWalk() : m_tables(std::make_unique<Tables>()) {}
TreeWalk::~TreeWalk() = default;

TreeWalk& TreeWalk::OfThisThread() {
    thread_local TreeWalk walk;
    return walk;
}

void TreeWalk::Clear() {
    m_tables->in.clear();
    m_tables->low = INT64_MAX;
    m_tables->high = INT64_MIN;
}

void TreeWalk::Add(uint32_t article, int32_t resFrom, int32_t number) {
    Tables& t = *m_tables;
    t.in.push_back({article, resFrom, number});
    t.low = std::min({t.low, int64_t{resFrom}, int64_t{number}});
    t.high = std::max({t.high, int64_t{resFrom}, int64_t{number}});
}

void TreeWalk::AddBoard(const ArticleTable& t, uint32_t board, size_t count) {
    std::vector<TreeInput>& in = m_tables->in;
    if (in.empty()) {
        ReserveFresh(in, count);
    }
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (size_t i = 0; board != ArticleTable::kNoBoard && i < t.size(); ++i) {
        if (t.BoardIndex(i) == board) {
            const int32_t resFrom = t.ResFrom(i), number = t.Number(i);
            in.push_back({static_cast<uint32_t>(i), resFrom, number});
            low = std::min({low, resFrom, number});
            high = std::max({high, resFrom, number});
        }
    }
    if (low <= high) {
        m_tables->low = std::min(m_tables->low, int64_t{low});
        m_tables->high = std::max(m_tables->high, int64_t{high});
    }
}

void TreeWalk::AppendRows(std::vector<RowRef>& rows) {
    const size_t start = rows.size();
    rows.resize(start + m_tables->in.size());
    WalkTree(*m_tables, rows.data() + start);
}

std::vector<TreeEntry> TreeOrder(const LogModel& log, const std::vector<size_t>& boardArticles) {
    const ArticleTable& t = log.BBSArticles;
    TreeWalk& walk = TreeWalk::OfThisThread();
    walk.Clear();
    for (size_t i : boardArticles) {
        walk.Add(static_cast<uint32_t>(i), t.ResFrom(i), t.Number(i));
    }
    std::vector<RowRef> rows;
    walk.AppendRows(rows);
    std::vector<TreeEntry> out;
    out.reserve(rows.size());
    for (const RowRef& r : rows) {
        out.push_back({r.article, r.depth});
    }
    return out;
}

}  // namespace qwd
