#include "core/text/line_reader.h"

#include <cstring>

#include "core/text/charset.h"

namespace qwd {
namespace {

constexpr size_t kBufferSize = 1 << 18;

int SeekFile(std::FILE* f, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

int64_t FileSize(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return 0;
    int64_t n = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    int64_t n = ftello(f);
#endif
    SeekFile(f, 0);
    return n < 0 ? 0 : n;
}

}  // namespace

LineReader::~LineReader() {
    Close();
}

bool LineReader::Open(const std::string& path) {
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        return false;
    }
    m_size = FileSize(m_file);
    m_buf.resize(kBufferSize);
    m_begin = m_end = 0;
    m_pos = 1;
    Fill();
    m_bom = m_end - m_begin >= 3 && std::memcmp(m_buf.data(), kUtf8Bom.data(), 3) == 0;
    return true;
}

void LineReader::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_begin = m_end = 0;
    m_pos = 1;
    m_size = 0;
    m_bom = false;
    m_nextLf = m_nextCr = kUnknown;
}

bool LineReader::Fill() {
    if (m_file == nullptr) {
        return false;
    }
    if (m_begin > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buf.size()) {
        m_buf.resize(m_buf.size() * 2);
    }
    m_nextLf = m_nextCr = kUnknown;
    size_t n = std::fread(m_buf.data() + m_end, 1, m_buf.size() - m_end, m_file);
    m_end += n;
    return n > 0;
}

bool LineReader::AtEnd() {
    if (m_file == nullptr) {
        return true;
    }
    if (m_begin < m_end) {
        return false;
    }
    return !Fill();
}

size_t LineReader::NextOf(char c, size_t& cache, size_t from) {
    if (cache != kUnknown && (cache == kNone || cache >= from)) {
        return cache;
    }
    const void* hit = std::memchr(m_buf.data() + from, c, m_end - from);
    cache = hit == nullptr ? kNone : static_cast<size_t>(static_cast<const char*>(hit) - m_buf.data());
    return cache;
}

bool LineReader::ReadLine(std::string& line) {
    std::string_view view;
    if (!ReadLineView(view)) {
        line.clear();
        return false;
    }
    line.assign(view);
    return true;
}

bool LineReader::ReadLineView(std::string_view& line) {
    line = {};
    if (AtEnd()) {
        return false;
    }
    bool atFileStart = m_pos == 1;
    size_t scan = m_begin;
    for (;;) {
        size_t lf = NextOf('\n', m_nextLf, scan);
        // A CR can only end the line before the LF (or anywhere if there is none).
        size_t cr = m_nextCr;
        if (cr == kUnknown || (cr != kNone && cr < scan)) {
            size_t limit = lf == kNone ? m_end : lf;
            const void* hit = std::memchr(m_buf.data() + scan, '\r', limit - scan);
            cr = hit == nullptr ? (lf == kNone ? kNone : kUnknown)
                                : static_cast<size_t>(static_cast<const char*>(hit) - m_buf.data());
            m_nextCr = cr;
        }
        size_t at = lf;
        if (cr != kUnknown && cr != kNone && (lf == kNone || cr < lf)) {
            at = cr;
        }
        if (at != kNone) {
            const char* base = m_buf.data();
            if (base[at] == '\r' && at + 1 == m_end) {
                // A CR at the buffer's end: the next byte decides whether it is CR LF.
                size_t keep = at - m_begin;
                if (Fill()) {
                    scan = m_begin + keep;
                    continue;
                }
                base = m_buf.data();
                at = m_begin + keep;
            }
            size_t endLen = 1;
            if (base[at] == '\r' && at + 1 < m_end && base[at + 1] == '\n') {
                endLen = 2;
            }
            line = std::string_view(base + m_begin, at - m_begin);
            size_t consumed = at + endLen - m_begin;
            m_begin += consumed;
            m_pos += static_cast<int64_t>(consumed);
            break;
        }
        size_t have = m_end - m_begin;
        if (!Fill()) {
            // Last line without a line end.
            line = std::string_view(m_buf.data() + m_begin, m_end - m_begin);
            m_pos += static_cast<int64_t>(m_end - m_begin);
            m_begin = m_end;
            break;
        }
        scan = m_begin + have;
    }
    if (atFileStart && m_bom && line.substr(0, 3) == kUtf8Bom) {
        line.remove_prefix(3);
    }
    return true;
}

bool LineReader::Seek(int64_t position) {
    if (m_file == nullptr || position < 1 || position > m_size + 1) {
        return false;
    }
    // Inside the buffer: move without touching the file.
    int64_t bufStart = m_pos - static_cast<int64_t>(m_begin);
    int64_t bufEnd = m_pos + static_cast<int64_t>(m_end - m_begin);
    if (position >= bufStart && position <= bufEnd) {
        m_begin = static_cast<size_t>(position - bufStart);
        m_pos = position;
        m_nextLf = m_nextCr = kUnknown;
        return true;
    }
    if (SeekFile(m_file, position - 1) != 0) {
        return false;
    }
    std::clearerr(m_file);
    m_begin = m_end = 0;
    m_nextLf = m_nextCr = kUnknown;
    m_pos = position;
    return true;
}

}  // namespace qwd
