#pragma once
// The in-memory picture of the open log: the board table and the two article
// tables. Articles are located by the byte position of their header line;
// their text is always read back from the file.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/network/board_data.h"

namespace qwd {

// One article as a value, with texts of its own: what the writing commands
// keep and the tests build.
struct ArticleRec {
    int64_t Position = 0;  // 1-based byte position of the header line
    std::string BoardID;   // "Mail" for mail
    int32_t Number = 0;
    std::string Writer;
    std::string WriterID;
    std::string Title;
    int32_t ResFrom = 0;
};

// One article of a table, its texts seen in the table's storage (valid while
// the table is unchanged).
struct ArticleView {
    int64_t Position = 0;
    std::string_view BoardID;
    int32_t Number = 0;
    std::string_view Writer;
    std::string_view WriterID;
    std::string_view Title;
    int32_t ResFrom = 0;

    ArticleRec ToRec() const {
        return {Position,
                std::string(BoardID),
                Number,
                std::string(Writer),
                std::string(WriterID),
                std::string(Title),
                ResFrom};
    }
    operator ArticleRec() const { return ToRec(); }  // NOLINT: a copy where a value is wanted
};

// An article table: compact records, their texts in a few large blocks and
// the board IDs each held once. No allocation per article; dropping the
// table frees a handful of blocks.
class ArticleTable {
  public:
    ArticleTable() = default;
    ArticleTable(std::initializer_list<ArticleRec> articles) { *this = articles; }
    ArticleTable(const ArticleTable& other) { *this = other; }
    ArticleTable& operator=(const ArticleTable& other);
    ArticleTable(ArticleTable&&) noexcept = default;
    ArticleTable& operator=(ArticleTable&&) noexcept = default;
    ArticleTable& operator=(std::initializer_list<ArticleRec> articles);

    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    void clear();
    // Room for about `n` records (pages not used yet cost nothing).
    void reserve(size_t n) { m_records.reserve(n); }
    // Grows with empty articles or drops the last ones.
    void resize(size_t n);

    ArticleView operator[](size_t i) const;
    ArticleView at(size_t i) const { return (*this)[i]; }

    // Single fields, without making the whole view.
    int64_t Position(size_t i) const { return m_records[i].position; }
    int32_t Number(size_t i) const { return m_records[i].number; }
    int32_t ResFrom(size_t i) const { return m_records[i].resFrom; }
    std::string_view BoardID(size_t i) const { return m_boardIDs[m_records[i].board]; }
    std::string_view Writer(size_t i) const;
    std::string_view WriterID(size_t i) const;
    std::string_view Title(size_t i) const;
    // Bytes of the writer, writer ID and title together.
    size_t TextSize(size_t i) const {
        const Record& r = m_records[i];
        return size_t{r.writerLen} + r.writerIDLen + r.titleLen;
    }

    // Board IDs: every distinct one once; each article names one by its index.
    uint32_t BoardIndex(size_t i) const { return m_records[i].board; }
    size_t BoardIDCount() const { return m_boardIDs.size(); }
    std::string_view BoardIDAt(uint32_t k) const { return m_boardIDs[k]; }
    // The index of a board ID, or kNoBoard when no article has it.
    static constexpr uint32_t kNoBoard = static_cast<uint32_t>(-1);
    uint32_t FindBoardID(std::string_view id) const;

    void push_back(const ArticleRec& a);
    void Replace(size_t i, const ArticleRec& a);

    // Building a table record by record: the texts are appended to Text()
    // between BeginTexts() and AddArticle() (writer, writer ID, title, with
    // their byte lengths given), so that nothing is copied twice.
    std::string& BeginTexts();
    void AddArticle(int64_t position, uint32_t board, int32_t number, int32_t resFrom,
                    size_t writerLen, size_t writerIDLen, size_t titleLen);
    uint32_t InternBoardID(std::string_view id);

    // Moves the articles of `other` to the end of this table: its text
    // blocks are taken over as they are, its board IDs are added in their
    // order (those new to this table after this table's own), and `other`
    // is left empty. Reserve the records first when joining many tables.
    void Append(ArticleTable&& other);

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ArticleView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ArticleView;
        const_iterator(const ArticleTable* t, size_t i) : m_t(t), m_i(i) {}
        ArticleView operator*() const { return (*m_t)[m_i]; }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

      private:
        const ArticleTable* m_t;
        size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

  private:
    struct Record {
        int64_t position;
        uint64_t text;  // block << 32 | offset of the writer, then writer ID, then title
        uint32_t board;
        int32_t number;
        int32_t resFrom;
        uint32_t writerLen, writerIDLen, titleLen;
    };
    static_assert(sizeof(Record) == 40);
    const char* TextAt(uint64_t text) const;

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Record> m_records;
    std::vector<std::string> m_blocks;  // texts; each block keeps its capacity
    std::vector<std::string> m_boardIDs;
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> m_boardIndex;
    uint64_t m_textStart = 0;  // where the texts of the article being added start
};

// Entries are counted from 1 where the program names them (FirstArticle, a
// board list entry): entry i is [i - 1].
struct LogModel {
    std::vector<BoardRec> Boards;
    ArticleTable MailArticles;
    ArticleTable BBSArticles;

    size_t BoardCount() const { return Boards.size(); }
    size_t MailCount() const { return MailArticles.size(); }
    size_t BBSCount() const { return BBSArticles.size(); }
};

}  // namespace qwd
