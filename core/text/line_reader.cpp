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

bool LineReader::ReadLine(std::string& line) {
    line.clear();
    if (AtEnd()) {
        return false;
    }
    bool atFileStart = m_pos == 1;
    size_t scan = m_begin;
    for (;;) {
        const char* base = m_buf.data();
        size_t n = m_end - scan;
        const void* lf = std::memchr(base + scan, '\n', n);
        const void* cr = std::memchr(base + scan, '\r', n);
        const char* hit = nullptr;
        if (lf != nullptr && cr != nullptr) {
            hit = static_cast<const char*>(lf) < static_cast<const char*>(cr)
                      ? static_cast<const char*>(lf)
                      : static_cast<const char*>(cr);
        } else {
            hit = static_cast<const char*>(lf != nullptr ? lf : cr);
        }
        if (hit != nullptr) {
            size_t at = static_cast<size_t>(hit - base);
            if (*hit == '\r' && at + 1 == m_end) {
                // A CR at the buffer's end: the next byte decides whether it is CR LF.
                size_t keep = at - m_begin;
                if (Fill()) {
                    scan = m_begin + keep;
                    continue;
                }
                base = m_buf.data();
                at = m_begin + keep;
            }
            line.assign(base + m_begin, at - m_begin);
            size_t endLen = 1;
            if (base[at] == '\r' && at + 1 < m_end && base[at + 1] == '\n') {
                endLen = 2;
            }
            size_t consumed = at + endLen - m_begin;
            m_begin += consumed;
            m_pos += static_cast<int64_t>(consumed);
            break;
        }
        size_t have = m_end - m_begin;
        if (!Fill()) {
            // Last line without a line end.
            line.assign(m_buf.data() + m_begin, m_end - m_begin);
            m_pos += static_cast<int64_t>(m_end - m_begin);
            m_begin = m_end;
            break;
        }
        scan = m_begin + have;
    }
    if (atFileStart && m_bom && line.compare(0, 3, kUtf8Bom) == 0) {
        line.erase(0, 3);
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
        return true;
    }
    if (SeekFile(m_file, position - 1) != 0) {
        return false;
    }
    std::clearerr(m_file);
    m_begin = m_end = 0;
    m_pos = position;
    return true;
}

}  // namespace qwd
