#pragma once
// Buffered reading of a text file line by line, with the byte position of
// each line start. Accepts CR LF, LF and lone CR as line ends. Lines are
// returned as raw bytes without their line end; decode them with Decode().

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qwd {

class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Reads the next line into `line` (raw bytes, no line end). A UTF-8
    // byte-order mark at the very start of the file is not part of the line.
    // Returns false at the end of the file.
    bool ReadLine(std::string& line);

    // 1-based byte position at which the next line starts.
    int64_t Position() const { return m_pos; }
    bool AtEnd();

    // Moves to a 1-based byte position; false (and no move) when the
    // position is 0 or less or beyond the end of the file + 1.
    bool Seek(int64_t position);

    int64_t Size() const { return m_size; }
    bool StartsWithBom() const { return m_bom; }

private:
    bool Fill();

    std::FILE* m_file = nullptr;
    std::vector<char> m_buf;
    size_t m_begin = 0;  // next unread byte in m_buf
    size_t m_end = 0;    // end of valid bytes in m_buf
    int64_t m_pos = 1;   // 1-based file position of m_buf[m_begin]
    int64_t m_size = 0;
    bool m_bom = false;
};

}  // namespace qwd
