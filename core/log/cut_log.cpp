#include "core/log/cut_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log/article_reader.h"
#include "core/log/cut_journal.h"
#include "core/log/cut_lock.h"
#include "core/log/cut_naming.h"
#include "core/log/cut_output.h"
#include "core/log/cut_recovery.h"
#include "core/log/view_log.h"
#include "core/network/board_data.h"
#include "core/network/net_data.h"
#include "core/settings/paths.h"
#include "core/text/durable_file.h"
#include "core/text/errno_text.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

// The prefixes of the lines that ArticleReader::Stops says end a body, for
// a search that passes over body lines without looking at each.
std::vector<std::string_view> StopPrefixes(const LogPrefixes& p, BodyStops stops) {
    std::vector<std::string_view> out{p.bbsheader};
    if (stops == BodyStops::AnyHeader) {
        out.push_back(p.mailheader);
    }
    out.insert(out.end(), p.endMarks.begin(), p.endMarks.end());
    return out;
}

// One pass over the raw log. Lines between articles are passed over by
// searching for the prefixes that can start something, body lines by
// searching for those that can end a body; what is copied goes out in spans.
class Cutter {
  public:
    Cutter(const NetData& net, Feedback& fb, LineReader& reader, CutFiles* cutFiles, OutFile* view,
           bool articlesToView, size_t readBuffer, WriteLanes& lanes)
        : m_fb(fb),
          m_reader(reader),
          m_cutFiles(cutFiles),
          m_view(articlesToView ? view : nullptr),
          m_articles(net, LogCharset(net, reader.StartsWithBom())),
          m_prefixes(m_articles.prefixes()),
          m_bbsLines(m_articles.HeaderLines(ArticleKind::Board)) {
        m_between = {m_prefixes.mailheader, m_prefixes.bbsheader, m_prefixes.cutoutstart};
        m_mailBody = StopPrefixes(m_prefixes, BodyStops::AnyHeader);
        m_boardBody = StopPrefixes(m_prefixes, BodyStops::BoardHeader);
        m_cutOutEnd = {m_prefixes.cutoutend};
        size_t longest = 0;
        for (std::string_view p : m_between) {
            longest = std::max(longest, p.size());
        }
        for (std::string_view p : m_mailBody) {
            longest = std::max(longest, p.size());
        }
        m_peek = std::max(longest, m_prefixes.cutoutend.size()) + 3;
        // Queued spans point into the reader's buffers. The one about to
        // be refilled was read before the last move, and its spans went to
        // the lanes then: they must be written first. The spans since lie
        // in the other buffer, which stays until the next move.
        m_reader.UseTwoBuffers(readBuffer);
        m_reader.SetBeforeMove([this, &lanes] {
            ++m_moves;
            lanes.Drain();
            if (m_view != nullptr) {
                m_view->Flush();
            }
            if (m_cutFiles != nullptr) {
                m_cutFiles->FlushAll();
            }
        });
    }
    ~Cutter() { m_reader.SetBeforeMove({}); }
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    // False when a write failed (the error says which).
    void Run(const CutError& error) {
        const int64_t total = m_reader.Size();
        int64_t nextReport = kProgressStep;
        while (!error.failed) {
            m_reader.SkipToCandidateLine(m_between);
            const int64_t p = m_reader.Position();
            if (p >= nextReport) {
                m_fb.Progress("ログをカットしています", p - 1, total);
                nextReport = p + kProgressStep;
            }
            std::string_view head;
            if (!LineStart(head)) {
                break;
            }
            if (LogPrefixes::Has(head, m_prefixes.mailheader)) {
                m_out.Begin(CutFile("Mail"), m_view);
                CopyLine();
                CopyBody(true);
                m_out.End();
            } else if (LogPrefixes::Has(head, m_prefixes.bbsheader)) {
                CopyBoardArticle();
            } else if (LogPrefixes::Has(head, m_prefixes.cutoutstart)) {
                DropLine();
                DropCutOut();
            } else {
                DropLine();
            }
        }
    }

    size_t LongLines() const { return m_longLines; }

  private:
    OutFile* CutFile(const std::string& boardID) {
        return m_cutFiles != nullptr ? m_cutFiles->Get(boardID) : nullptr;
    }

    // The start of the next line (more bytes may follow); false at the end.
    bool LineStart(std::string_view& head) {
        if (m_reader.AtEnd()) {
            return false;
        }
        head = m_reader.Peek(m_peek);
        if (m_reader.Position() == 1 && m_reader.StartsWithBom()) {
            head.remove_prefix(std::min<size_t>(3, head.size()));
        }
        return true;
    }

    void CopyLine() {
        std::string_view piece;
        bool ended = false;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
            if (ended && m_reader.LastLineEnd() == 2) {
                // CR LF as it stands, right after the piece.
                m_out.Span({piece.data(), piece.size() + 2});
                return;
            }
            m_out.Span(piece);
        }
        m_out.Bytes("\r\n");
    }

    void DropLine() {
        std::string_view piece;
        bool ended = false;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
        }
    }

    // A line kept in memory (a header block line whose board is not known
    // yet), at most kMaxLineLength bytes of it. `inBuffer` is the line with
    // its CR LF in the reader's buffer when it came in one piece.
    void KeepLine(std::string& kept, std::string_view& inBuffer) {
        std::string_view piece;
        bool ended = false;
        const size_t start = kept.size();
        bool cut = false;
        inBuffer = {};
        bool first = true;
        while (!ended && m_reader.ReadLinePiece(piece, ended)) {
            if (first && ended && m_reader.LastLineEnd() == 2) {
                inBuffer = {piece.data(), piece.size() + 2};
            }
            first = false;
            const size_t room = kMaxLineLength - std::min(kMaxLineLength, kept.size() - start);
            cut = cut || piece.size() > room;
            kept.append(piece.substr(0, room));
        }
        m_longLines += cut ? 1 : 0;
    }

    void CopyBody(bool mail) {
        const std::vector<std::string_view>& enders = mail ? m_mailBody : m_boardBody;
        for (;;) {
            m_out.Lines(m_reader.SkipToCandidateLine(enders));
            std::string_view head;
            if (!LineStart(head)) {
                return;
            }
            switch (m_articles.Stops(head, mail ? BodyStops::AnyHeader : BodyStops::BoardHeader)) {
                case StopLine::Header:
                    return;  // read again between articles
                case StopLine::EndMark:
                    DropLine();
                    return;
                case StopLine::None:
                    CopyLine();
                    break;
            }
        }
    }

    // The header block: `BBSLines` lines taken unconditionally; missing
    // lines at the end of the file are empty. The lines up to the board ID's
    // are held until the cut file is known.
    void CopyBoardArticle() {
        const RawItem& item = m_articles.items().boardID;
        const bool idInBlock = item.line >= 0 && static_cast<size_t>(item.line) < m_bbsLines;
        const size_t held = m_cutFiles != nullptr && idInBlock ? static_cast<size_t>(item.line) : 0;
        m_block.clear();
        size_t idStart = 0;
        // The held lines as they stand in the reader's buffer, while they
        // are one run of CR LF lines there.
        const uint64_t moves = m_moves;
        const char* runStart = nullptr;
        const char* runEnd = nullptr;
        bool run = true;
        for (size_t k = 0; k <= held; ++k) {
            if (k == held) {
                idStart = m_block.size();
            }
            std::string_view line;
            if (!m_reader.AtEnd()) {
                KeepLine(m_block, line);
            }
            if (line.data() == nullptr || (runEnd != nullptr && line.data() != runEnd)) {
                run = false;
            } else {
                runStart = runStart == nullptr ? line.data() : runStart;
                runEnd = line.data() + line.size();
            }
            if (k == held) {
                m_idLine.assign(m_block, idStart, std::string::npos);
            }
            m_block += "\r\n";
        }
        OutFile* cut = nullptr;
        if (m_cutFiles != nullptr) {
            // Only the board ID's line is looked at.
            m_id.clear();
            if (idInBlock) {
                m_idBlock.assign(held + 1, std::string_view());
                m_idBlock[held] = m_idLine;
                m_articles.AppendItem(m_idBlock, item, m_id);
                m_id.resize(UnpaddedBoardID(m_id).size());
            }
            cut = CutFile(m_id);
        }
        m_out.Begin(cut, m_view);
        if (run && m_moves == moves && static_cast<size_t>(runEnd - runStart) == m_block.size()) {
            m_out.Span({runStart, m_block.size()});
        } else {
            m_out.Bytes(m_block);
        }
        for (size_t k = held + 1; k < m_bbsLines; ++k) {
            if (m_reader.AtEnd()) {
                m_out.Bytes("\r\n");
            } else {
                CopyLine();
            }
        }
        CopyBody(false);
        m_out.End();
    }

    // A cut-out stretch after its start line: up to and including the
    // first line that begins with `cutoutend`, or to the end.
    void DropCutOut() {
        for (;;) {
            m_reader.SkipToCandidateLine(m_cutOutEnd);
            std::string_view head;
            if (!LineStart(head)) {
                return;
            }
            const bool end = LogPrefixes::Has(head, m_prefixes.cutoutend);
            DropLine();
            if (end) {
                return;
            }
        }
    }

    Feedback& m_fb;
    LineReader& m_reader;
    CutFiles* m_cutFiles;
    OutFile* m_view;
    ArticleReader m_articles;
    const LogPrefixes& m_prefixes;
    const size_t m_bbsLines;
    std::vector<std::string_view> m_between, m_mailBody, m_boardBody, m_cutOutEnd;
    size_t m_peek = 0;
    ArticleOut m_out;
    std::string m_block;
    std::string m_idLine;
    std::vector<std::string_view> m_idBlock;
    std::string m_id;
    size_t m_longLines = 0;
    uint64_t m_moves = 0;  // of the reader's buffer
};

bool FolderExists(const std::string& folder) {
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReportUnwritten(Feedback& fb, CutFiles& files) {
    if (files.Unwritten().empty()) {
        return;
    }
    std::string text = "次のボードはカットファイルに書き込めませんでした";
    for (const std::string& board : files.Unwritten()) {
        text += "\n" + board + "：" + files.ReasonFor(board);
    }
    fb.Message(text, Icon::Exclamation, kAppTitle);
}

}  // namespace

CutResult CutRawLog(const NetData& net, const std::string& programDir, Feedback& fb,
                    const std::string& rawLog, const CutOptions& options) {
    CutResult result;
    LineReader reader;
    if (!reader.Open(rawLog)) {
        fb.Message(OpenProblemText(rawLog, reader.Problem(), rawLog + "がありません"), Icon::Stop,
                   kAppTitle);
        return result;
    }
    const WriteFn write = options.write;
    const JournalPlace place = PlaceOf(net, programDir);
    const std::string& folder = place.folder;
    const std::string viewName = ResolvePath(programDir, net.viewlogfile);
    std::string viewProblem = viewName.empty() ? "" : ViewLogProblem(viewName);
    const std::string viewPath = viewProblem.empty() ? place.viewPath : "";

    // One cut at a time in a folder. Without the folder there is nothing to
    // keep apart: no cut file can be written.
    CutLock lock;
    bool locked = false;
    std::string lockProblem = ErrnoText(ENOENT);
    if (FolderExists(folder)) {
        switch (lock.Acquire(folder, options.lockWait)) {
            case CutLock::Status::Locked:
                locked = true;
                break;
            case CutLock::Status::Busy:
                fb.Beep();
                fb.Message(folder +
                               "では別のログカットが実行中のため中止します。\n"
                               "終わってからやり直してください",
                           Icon::Stop, kAppTitle);
                return result;
            case CutLock::Status::Failed:
                lockProblem = lock.Problem();
                break;
        }
    }
    if (locked && RecoverLocked(place, fb) != Recovery::Clean) {
        fb.Message("このログカットは行っていません。確かめてからもう一度カットしてください",
                   Icon::Stop, kAppTitle);
        return result;
    }

    BusyScope busy(fb);
    CutError error;
    std::optional<Journal> journal;
    if (locked) {
        journal.emplace(folder, write, error);
    }
    // Before the files: they wait for their lanes when they go.
    WriteLanes lanes;

    // The view log is replaced even when no articles go into it; never when
    // it is the raw log itself, which would be lost.
    std::unique_ptr<OutFile> view;
    std::string viewTemp;
    if (!viewPath.empty() && !SamePath(viewPath, rawLog) && !(IdOf(viewPath) == IdOf(rawLog))) {
        int fd = -1;
        const FileResult created =
            error.failed ? FileDone()
                         : CreateViewTemp(viewPath, journal ? &*journal : nullptr, viewTemp, fd);
        if (fd >= 0) {
            view = std::make_unique<OutFile>(fd, viewTemp, write, error,
                                             journal ? &*journal : nullptr, &lanes.view);
        } else if (!error.failed) {
            viewProblem = created.reason;
            viewTemp.clear();
        }
    }
    if (!viewProblem.empty()) {
        result.viewLogRefused = true;
        fb.Message(viewName + "にビューログを書き込めません（" + viewProblem + "）",
                   Icon::Exclamation, kAppTitle);
    }
    const bool bom = reader.StartsWithBom();
    if (view != nullptr) {
        if (bom) {
            view->Bytes(kUtf8Bom);
        }
        view->Bytes(EncodeLossy(MakeBanner(rawLog), LogCharset(net, bom)) + "\r\n");
    }

    std::optional<CutFiles> cutFiles;
    if (options.boardCut) {
        cutFiles.emplace(net, programDir, journal ? &*journal : nullptr, write, error, bom,
                         &lanes.cut);
        cutFiles->Avoid(rawLog);
        if (!place.viewPath.empty()) {
            cutFiles->Avoid(place.viewPath);
        }
    }
    if (!locked && cutFiles) {
        // Nothing can be appended safely without the folder: every board
        // goes to no cut file, and is reported.
        cutFiles->Refuse(lockProblem);
    }
    Cutter cutter(net, fb, reader, cutFiles ? &*cutFiles : nullptr, view.get(), options.makeViewLog,
                  options.readBuffer, lanes);
    cutter.Run(error);

    bool ok = !error.failed;
    if (cutFiles) {
        ok = cutFiles->FinishAll() && ok;
    }
    if (view != nullptr) {
        ok = view->Finish() && ok;
        if (ok) {
            if (FileResult replaced = ReplaceFile(viewTemp, viewPath); !replaced) {
                error.Set(std::move(replaced));
                ok = false;
            }
        }
    }
    if (ok && journal) {
        ok = journal->Remove();
    }
    if (!ok) {
        if (cutFiles) {
            cutFiles->CloseAll();
        }
        view.reset();
        bool back = journal ? journal->RollBackAll() : true;
        if (!viewTemp.empty()) {
            ::unlink(viewTemp.c_str());
        }
        fb.Beep();
        fb.Message(error.first.path + "に書き込めません（" + error.first.reason + "）。\n" +
                       (back ? "このログカットは取り消しました"
                             : "ログカットを取り消せませんでした。次のカットで取り消します"),
                   Icon::Stop, kAppTitle);
        return result;
    }
    result.ok = true;
    if (cutFiles) {
        result.unwritten = cutFiles->Unwritten();
        ReportUnwritten(fb, *cutFiles);
    }
    if (cutter.LongLines() + reader.LongLines() > 0) {
        fb.Message(LongLinesText(rawLog), Icon::Exclamation, kAppTitle);
    }
    return result;
}

}  // namespace qwd
