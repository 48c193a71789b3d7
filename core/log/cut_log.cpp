#include "core/log/cut_log.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/app/state.h"
#include "core/log/index_log.h"
#include "core/log/view_log.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/chars.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

constexpr size_t kOpenCutFiles = 32;
// Write sizes of the output files.
constexpr size_t kCutFileBuffer = 1 << 16;
constexpr size_t kViewLogBuffer = 1 << 18;

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

int64_t FileEnd(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) {
        return -1;
    }
    return ftello(f);
}

// An output file with a buffer of our own: articles arrive as many short
// lines, and one large write per buffer is much cheaper than stdio per line.
class Sink {
  public:
    Sink(std::FILE* file, size_t limit) : m_file(file), m_limit(limit) {
        std::setvbuf(m_file, nullptr, _IONBF, 0);
        m_buf.reserve(limit + (1 << 12));
    }
    ~Sink() {
        Flush();
        std::fclose(m_file);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void Line(std::string_view raw) {
        m_buf.append(raw);
        m_buf.append("\r\n", 2);
        if (m_buf.size() >= m_limit) {
            Flush();
        }
    }
    void Bytes(std::string_view bytes) { m_buf.append(bytes); }

  private:
    void Flush() {
        if (!m_buf.empty()) {
            std::fwrite(m_buf.data(), 1, m_buf.size(), m_file);
            m_buf.clear();
        }
    }

    std::FILE* m_file;
    size_t m_limit;
    std::string m_buf;
};

// Cut files stay open across articles: a raw log switches between a few
// boards all the time, and opening a file per article would cost more than
// the copying. The bytes written are the same as with an open per article.
class CutFiles {
  public:
    CutFiles(const std::string& rawLog, bool writeBom) : m_rawLog(rawLog), m_writeBom(writeBom) {}
    CutFiles(const CutFiles&) = delete;
    CutFiles& operator=(const CutFiles&) = delete;

    // The open cut file, or nullptr when it cannot be opened (the article
    // then goes to no cut file).
    Sink* Get(const std::string& path) {
        ++m_clock;
        for (Entry& e : m_open) {
            if (e.path == path) {
                e.lastUse = m_clock;
                return e.sink.get();
            }
        }
        if (m_failed.count(path) != 0) {
            return nullptr;
        }
        // Appending to the log being read would feed the cutting its own output.
        std::FILE* f = SameFile(path, m_rawLog) ? nullptr : std::fopen(path.c_str(), "ab");
        if (f == nullptr) {
            m_failed.insert(path);
            return nullptr;
        }
        auto sink = std::make_unique<Sink>(f, kCutFileBuffer);
        if (m_writeBom && FileEnd(f) == 0) {
            sink->Bytes(kUtf8Bom);
        }
        if (m_open.size() >= kOpenCutFiles) {
            auto oldest = m_open.begin();
            for (auto it = m_open.begin(); it != m_open.end(); ++it) {
                if (it->lastUse < oldest->lastUse) {
                    oldest = it;
                }
            }
            m_open.erase(oldest);
        }
        m_open.push_back({path, std::move(sink), m_clock});
        return m_open.back().sink.get();
    }

  private:
    struct Entry {
        std::string path;
        std::unique_ptr<Sink> sink;
        uint64_t lastUse;
    };
    std::string m_rawLog;
    bool m_writeBom;
    std::vector<Entry> m_open;
    std::unordered_set<std::string> m_failed;
    uint64_t m_clock = 0;
};

// One article's lines, copied to its cut file and the view log.
class ArticleWriter {
  public:
    void Begin(Sink* cut, Sink* view) {
        m_cut = cut;
        m_view = view;
    }
    void Line(std::string_view raw) {
        if (m_cut != nullptr) {
            m_cut->Line(raw);
        }
        if (m_view != nullptr) {
            m_view->Line(raw);
        }
    }
    void End() { m_cut = m_view = nullptr; }

  private:
    Sink* m_cut = nullptr;
    Sink* m_view = nullptr;
};

std::string SafeBaseName(std::string base) {
    for (char& c : base) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
            c == '"' || c == '|' || c == '?' || c == '*') {
            c = '_';
        }
    }
    if (base == "." || base == "..") {
        base.assign(base.size(), '_');
    }
    return base;
}

}  // namespace

std::string CutFileName(const State& state, std::string_view boardID) {
    const std::string& header = state.net.cutfileheader;
    const size_t headerLength = CharCount(header);
    std::string base = header;
    if (headerLength < 8) {
        base += CharLeft(boardID, 8 - headerLength);
    }
    std::string folder =
        state.net.cutlogdir.empty() ? state.programDir : state.Path(state.net.cutlogdir);
    return AddPath(folder, SafeBaseName(std::move(base)) + ".LOG");
}

bool CutLog(State& state, const std::string& path, bool makeViewLog) {
    LineReader reader;
    if (!reader.Open(path)) {
        state.fb().Message(path + "がありません", Icon::Stop, kAppTitle);
        return false;
    }
    const NetData& net = state.net;
    const bool bom = reader.StartsWithBom();
    const Charset cs = LogCharset(net, bom);
    const LogPrefixes prefixes = EncodePrefixes(net, cs);
    const bool cutFiles = !state.settings.ChkNoBoardCut;
    const size_t bbsLines = static_cast<size_t>(std::max<int32_t>(net.BBSLines, 1));

    // The view log is replaced even when no articles go into it; never when
    // it is the raw log itself, which would be lost.
    std::string viewPath = state.Path(net.viewlogfile);
    std::unique_ptr<Sink> view;
    if (!viewPath.empty() && !SameFile(viewPath, path)) {
        if (std::FILE* f = std::fopen(viewPath.c_str(), "wb")) {
            view = std::make_unique<Sink>(f, kViewLogBuffer);
        }
    }
    if (view != nullptr) {
        if (bom) {
            view->Bytes(kUtf8Bom);
        }
        view->Line(EncodeLossy(MakeBanner(path), cs));
    }
    Sink* articleView = makeViewLog ? view.get() : nullptr;

    BusyScope busy(state.fb());
    CutFiles cache(path, bom);
    // Board ID -> cut file name; a log has few boards and many articles.
    std::unordered_map<std::string, std::string> names;
    auto cutFile = [&](const std::string& id) {
        auto it = names.find(id);
        if (it == names.end()) {
            it = names.emplace(id, CutFileName(state, id)).first;
        }
        return cache.Get(it->second);
    };
    ArticleWriter out;
    std::string line;
    std::vector<std::string> block(bbsLines);
    const int64_t total = reader.Size();
    int64_t nextReport = kProgressStep;

    // Copies body lines up to the next header (read again by the caller) or
    // an end mark (consumed, written nowhere).
    auto copyBody = [&](bool mailEndsBody) {
        std::string_view body;
        for (;;) {
            int64_t p = reader.Position();
            if (!reader.ReadLineView(body)) {
                return;
            }
            if (LogPrefixes::Has(body, prefixes.bbsheader) ||
                (mailEndsBody && LogPrefixes::Has(body, prefixes.mailheader))) {
                reader.Seek(p);
                return;
            }
            if (prefixes.IsEndMark(body)) {
                return;
            }
            out.Line(body);
        }
    };

    for (;;) {
        int64_t p = reader.Position();
        if (p >= nextReport) {
            state.fb().Progress("ログをカットしています", p - 1, total);
            nextReport = p + kProgressStep;
        }
        if (!reader.ReadLine(line)) {
            break;
        }
        if (LogPrefixes::Has(line, prefixes.mailheader)) {
            out.Begin(cutFiles ? cutFile("Mail") : nullptr, articleView);
            out.Line(line);
            copyBody(true);
            out.End();
        } else if (LogPrefixes::Has(line, prefixes.bbsheader)) {
            block[0].swap(line);
            for (size_t k = 1; k < bbsLines; ++k) {
                reader.ReadLine(block[k]);  // empty at the end of the file
            }
            Sink* cut = nullptr;
            if (cutFiles) {
                const HeaderItem& item = net.BBSBoardIDItem;
                std::string id;
                if (item.Line >= 0 && static_cast<size_t>(item.Line) < bbsLines) {
                    id = ExtractItem(Decode(block[item.Line], cs), item);
                }
                cut = cutFile(id);
            }
            out.Begin(cut, articleView);
            for (const std::string& l : block) {
                out.Line(l);
            }
            copyBody(false);
            out.End();
        } else if (LogPrefixes::Has(line, prefixes.cutoutstart)) {
            while (reader.ReadLine(line) && !LogPrefixes::Has(line, prefixes.cutoutend)) {
            }
        }
    }
    return true;
}

bool CutOnly(State& state, const std::string& path) {
    const bool noBoardCut = state.settings.ChkNoBoardCut;
    state.settings.ChkNoBoardCut = false;
    const bool ok = CutLog(state, path, false);
    state.settings.ChkNoBoardCut = noBoardCut;
    return ok;
}

}  // namespace qwd
