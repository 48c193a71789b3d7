/*
 * Keeps a table of articles as small fixed-size records, with their texts packed in shared string
 * blocks and board IDs stored once and referred to by number. An article is added in a fixed
 * order: intern its board, call BeginTexts, append writer, writer ID and title to the returned
 * string, then call AddArticle with the three lengths. BeginTexts leaves the start of the texts in
 * m_textStart, which AddArticle puts in the record, so nothing else may begin texts in between.
 * Readers find the three texts again from that start and the lengths.
 */
#include "core/log/log_model.h"

#include <algorithm>
#include <limits>

namespace qwd {
namespace {

// Texts go into blocks of this size; an article whose texts do not fit in
// what is left of a block starts the next one.
constexpr size_t kBlockSize = 1 << 20;
// A block takes new articles while at least 4096 bytes of it are left; longer texts grow the
// string beyond kBlockSize.
constexpr size_t kBlockSlack = 1 << 12;

uint32_t Length32(size_t n) {
    return static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// Adds the articles one by one, so texts are packed afresh, board IDs without articles are dropped
// and board numbers may differ from the source's.
ArticleTable& ArticleTable::operator=(const ArticleTable& other) {
    if (this != &other) {
        clear();
        m_records.reserve(other.size());
        for (ArticleView a : other) {
            push_back(a.ToRec());
        }
    }
    return *this;
}

ArticleTable& ArticleTable::operator=(std::initializer_list<ArticleRec> articles) {
    clear();
    m_records.reserve(articles.size());
    for (const ArticleRec& a : articles) {
        push_back(a);
    }
    return *this;
}

void ArticleTable::clear() {
    // Swapped out rather than cleared, so the memory goes back at once.
    std::vector<Record>().swap(m_records);
    std::vector<std::string>().swap(m_blocks);
    // Board numbers handed out earlier are void from here on; callers must intern again.
    std::vector<std::string>().swap(m_boardIDs);
    m_boardIndex = {};
    m_textStart = 0;
}

// Shrinking drops records only; their texts and board IDs stay. Growing goes through push_back so
// that even an empty article refers to an existing block and board.
void ArticleTable::resize(size_t n) {
    if (n <= size()) {
        m_records.resize(n);
        return;
    }
    while (size() < n) {
        push_back(ArticleRec{});
    }
}

// The upper 32 bits are the block, the lower 32 the byte in it: 0x200000010 is byte 16 of block 2.
const char* ArticleTable::TextAt(uint64_t text) const {
    return m_blocks[static_cast<size_t>(text >> 32)].data() + (text & 0xFFFFFFFFu);
}

std::string_view ArticleTable::Writer(size_t i) const {
    const Record& r = m_records[i];
    return {TextAt(r.text), r.writerLen};
}

std::string_view ArticleTable::WriterID(size_t i) const {
    const Record& r = m_records[i];
    return {TextAt(r.text) + r.writerLen, r.writerIDLen};
}

std::string_view ArticleTable::Title(size_t i) const {
    const Record& r = m_records[i];
    return {TextAt(r.text) + r.writerLen + r.writerIDLen, r.titleLen};
}

ArticleView ArticleTable::operator[](size_t i) const {
    const Record& r = m_records[i];
    const char* text = TextAt(r.text);
    return {r.position,
            m_boardIDs[r.board],
            r.number,
            {text, r.writerLen},
            {text + r.writerLen, r.writerIDLen},
            {text + r.writerLen + r.writerIDLen, r.titleLen},
            r.resFrom};
}

uint32_t ArticleTable::FindBoardID(std::string_view id) const {
    auto it = m_boardIndex.find(id);
    return it == m_boardIndex.end() ? kNoBoard : it->second;
}

// Numbers run from 0 in order of first appearance, so they can index arrays of BoardIDCount()
// entries.
uint32_t ArticleTable::InternBoardID(std::string_view id) {
    auto it = m_boardIndex.find(id);
    if (it != m_boardIndex.end()) {
        return it->second;
    }
    const uint32_t k = static_cast<uint32_t>(m_boardIDs.size());
    m_boardIDs.emplace_back(id);
    m_boardIndex.emplace(std::string(id), k);
    return k;
}

std::string& ArticleTable::BeginTexts() {
    // A block must also stay addressable by 32 bits.
    if (m_blocks.empty() || m_blocks.back().size() + kBlockSlack > kBlockSize ||
        m_blocks.back().size() > (1u << 31)) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlockSize);
    }
    std::string& block = m_blocks.back();
    m_textStart = (static_cast<uint64_t>(m_blocks.size() - 1) << 32) | block.size();
    return block;
}

void ArticleTable::AddArticle(int64_t position, uint32_t board, int32_t number, int32_t resFrom,
                              size_t writerLen, size_t writerIDLen, size_t titleLen) {
    // Without a reservation the capacity asked for goes 64, 96, 144.
    if (m_records.size() == m_records.capacity()) {
        // Half again rather than twice: the old and the new table are held
        // together while the records move.
        m_records.reserve(std::max<size_t>(64, m_records.size() + m_records.size() / 2));
    }
    m_records.push_back({position, m_textStart, board, number, resFrom, Length32(writerLen),
                         Length32(writerIDLen), Length32(titleLen)});
}

void ArticleTable::Append(ArticleTable&& other) {
    std::vector<uint32_t> boardOf;
    boardOf.reserve(other.m_boardIDs.size());
    for (const std::string& id : other.m_boardIDs) {
        boardOf.push_back(InternBoardID(id));
    }
    // Taken before the blocks move over. With 3 blocks here, a text at byte 40 of the other
    // table's block 1 ends up at byte 40 of block 4.
    const uint64_t firstBlock = static_cast<uint64_t>(m_blocks.size()) << 32;
    for (std::string& block : other.m_blocks) {
        m_blocks.push_back(std::move(block));
    }
    const size_t needed = m_records.size() + other.m_records.size();
    if (m_records.capacity() < needed) {
        m_records.reserve(std::max(needed, m_records.size() + m_records.size() / 2));
    }
    for (Record r : other.m_records) {
        r.board = boardOf[r.board];
        r.text += firstBlock;
        m_records.push_back(r);
    }
    // The remaining records refer to blocks that were moved away.
    other.clear();
}

void ArticleTable::push_back(const ArticleRec& a) {
    const uint32_t board = InternBoardID(a.BoardID);
    std::string& text = BeginTexts();
    text += a.Writer;
    text += a.WriterID;
    text += a.Title;
    AddArticle(a.Position, board, a.Number, a.ResFrom, a.Writer.size(), a.WriterID.size(),
               a.Title.size());
}

// The new texts go at the end of the blocks; the old ones stay there unreferenced until clear().
void ArticleTable::Replace(size_t i, const ArticleRec& a) {
    const uint32_t board = InternBoardID(a.BoardID);
    std::string& text = BeginTexts();
    text += a.Writer;
    text += a.WriterID;
    text += a.Title;
    m_records[i] = {a.Position,
                    m_textStart,
                    board,
                    a.Number,
                    a.ResFrom,
                    Length32(a.Writer.size()),
                    Length32(a.WriterID.size()),
                    Length32(a.Title.size())};
}

}  // namespace qwd
