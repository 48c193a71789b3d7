/*
 * Prepares posts, responses and mails in two steps around a title prompt. The Begin functions
 * choose the target article, templates, signature and quotation and return them in a WritingPlan;
 * FinishWriting adds the typed title and has ComposePost build the block. Entry 0, the mailbox,
 * leads new posts and responses to BeginMail. A plan whose `ok` stayed false ends the command, and
 * FinishWriting then returns an empty result. The plan carries all state between the steps.
 */
#include "core/writing/compose.h"

#include "core/log/article_reader.h"
#include "core/log/article_rows.h"
#include "core/network/signatures.h"
#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"
#include "core/writing/quote.h"

namespace qwd {

namespace {

constexpr const char* kEditedMessage =
    "ファイルが編集された可能性があり、検索不可能と判断し中断します";
constexpr const char* kNotFoundSuffix = " が見つかりません";
constexpr const char* kMailBoardID = "Mail";

bool OpenLog(const WritingSources& in, LineReader& reader) {
    if (reader.Open(in.logFileName)) {
        return true;
    }
    in.fb.Beep();
    in.fb.Message(
        OpenProblemText(in.logFileName, reader.Problem(), in.logFileName + kNotFoundSuffix),
        Icon::Stop, kErrorTitle);
    return false;
}

// Reads the quotation of the article at `position` from an open log.
bool ReadQuotation(const WritingSources& in, LineReader& reader, int64_t position,
                   std::string* quotation) {
    quotation->clear();
    // A position past the end means the log is shorter than the model believes; 0 or less is no
    // article. The quotation was cleared first, so it is empty after this failure.
    if (position <= 0 || position > reader.Size() || !reader.Seek(position)) {
        in.fb.Message(kEditedMessage, Icon::Stop, kErrorTitle);
        return false;
    }
    const NetData& net = in.net;
    const ArticleReader ar(net, LogCharset(net, reader.StartsWithBom()));
    // The body as the article view ends it; a board article's quotation thus
    // also stops at a mail header, and a private mail never ends up in a
    // public post.
    bool first = true;
    ar.ForEachBodyLine(reader, [&](std::string_view line) {
        // The separator goes before every line but the first, so the quotation has no final line
        // end; ComposePost adds that. With "> " as `referenceletter`, the lines "a" and "b" give
        // "> a\r\n> b".
        if (!first) {
            *quotation += "\r\n";
        }
        first = false;
        *quotation += net.referenceletter;
        DecodeAppend(line, ar.charset(), *quotation);
    });
    return true;
}

// Fills only `code`, `signatureName` and `bottom`. A set found for the board replaces all three,
// even where its fields are empty; the network's defaults are not mixed in.
void ApplyEditCodeSet(const NetData& net, const std::string& boardID, bool response,
                      WritingPlan& plan) {
    if (const EditCodeSet* set = FindEditCodeSet(net, boardID)) {
        plan.code = response ? set->ResponceCode : set->EditCode;
        plan.signatureName = set->Signature;
        plan.bottom = set->BottomCode;
    } else {
        plan.code = response ? net.defaultresponce : net.defaultedit;
        plan.signatureName = net.defaultsignature;
        plan.bottom = net.defaultbottom;
    }
}

}  // namespace

// Works in two passes. The first replaces the backslash codes and does not scan inserted values
// again, so a title holding "\b" stays as it is. The second turns "~" into CR LF. With board ID
// "abc" and number 12, "\b:\n~" becomes "abc:12\r\n".
std::string ExpandTemplate(std::string_view templ, std::string_view boardID, std::string_view title,
                           int32_t number, std::string_view writerID, std::string_view writer) {
    std::string expanded;
    size_t i = 0;
    while (i < templ.size()) {
        size_t slash = templ.find('\\', i);
        if (slash == std::string_view::npos) {
            expanded += templ.substr(i);
            break;
        }
        expanded += templ.substr(i, slash - i);
        i = slash + 1;
        // A lone backslash at the end is dropped, and NextChar is not called without a character
        // to read.
        if (i >= templ.size()) {
            break;
        }
        char32_t code = NextChar(templ, i);  // a whole character, also a double-byte one
        switch (code) {
            case U'b':
            case U'B':
                expanded += boardID;
                break;
            case U't':
            case U'T':
                expanded += title;
                break;
            case U'n':
            case U'N':
                expanded += std::to_string(number);
                break;
            case U'i':
            case U'I':
                expanded += writerID;
                break;
            case U'h':
            case U'H':
                expanded += writer;
                break;
            default:
                break;
        }
    }
    std::string out;
    // Each "~" grows the text by one byte, so this leaves room for eight before the string must
    // grow.
    out.reserve(expanded.size() + 8);
    for (char c : expanded) {
        if (c == '~') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// With code "A", no quotation, signature "\r\nS" and bottom "B" the block is
// "A\r\n\r\nS\r\nB\r\n". The caller must have put the final title into `target`, since both
// templates may use it.
std::string ComposePost(const WritingSources& in, std::string_view code, std::string_view quotation,
                        const std::string& signatureName, std::string_view bottom,
                        const ArticleRec& target) {
    auto expand = [&](std::string_view templ) {
        return ExpandTemplate(templ, target.BoardID, target.Title, target.Number, target.WriterID,
                              target.Writer);
    };
    std::string block = expand(code) + "\r\n";
    // Skipped as a whole when empty, as its CR LF alone would leave a blank line.
    if (!quotation.empty()) {
        block += quotation;
        block += "\r\n";
    }
    block += GetSignature(in.signatureFile, in.net.charset, in.signatures, signatureName, in.fb);
    block += "\r\n";
    block += expand(bottom);
    block += "\r\n";
    return block;
}

// Only the header is searched, so a "$" in the title stays. For the title "Hi", the headers "Re:
// $" and "Re: " both give "Re: Hi".
std::string MakeResTitle(const NetData& net, std::string_view title) {
    const std::string& header = net.restitleheader;
    size_t dollar = header.find('$');
    if (dollar == std::string::npos) {
        return header + std::string(title);
    }
    return header.substr(0, dollar) + std::string(title) + header.substr(dollar + 1);
}

WritingPlan BeginNewPost(const WritingSources& in, const WritingContext& context) {
    // Must come before the board lookup: entries count from 1 there, and `entry - 1` would wrap
    // around for 0.
    if (context.entry == 0) {
        return BeginMail(in, context);
    }
    WritingPlan plan;
    if (context.entry > in.log.BoardCount()) {
        return plan;
    }
    const BoardRec& board = in.log.Boards[context.entry - 1];
    ArticleRec target;
    if (!context.rowPositions.empty()) {
        target = SelectedArticle(in.log, context.entry, context.row, context.rowPositions);
    }
    if (target.Position == 0) {
        // No article to refer to: the board alone. (Also when no row is selected,
        // so that a new post never loses its board.)
        target = ArticleRec{};
        target.BoardID = board.BoardID;
    }
    target.Title.clear();
    // Looks up the target's board ID, which is the selected article's own when there is one.
    ApplyEditCodeSet(in.net, target.BoardID, false, plan);
    plan.ok = true;
    plan.kind = WriteKind::NewPost;
    plan.target = target;
    plan.emptyAnswerTitle = in.net.titlenothing;
    plan.text = TextKind::Board;
    return plan;
}

WritingPlan BeginResponse(const WritingSources& in, const WritingContext& context) {
    WritingPlan plan;
    // Returns a plan that is not ok, without a message.
    if (context.rowPositions.empty()) {
        return plan;
    }
    if (context.entry == 0) {
        if (!context.selection.empty()) {
            return BeginMail(in, context);
        }
        // The context is const, so a copy carries the mail's body as if the user had selected it.
        // Without a valid position the selection stays empty and BeginMail goes on with that.
        WritingContext withBody = context;
        ArticleRec mail = SelectedArticle(in.log, 0, context.row, context.rowPositions);
        if (mail.Position > 0) {
            std::string text;
            if (!ReadArticleText(in.logFileName, in.net, mail.Position, text, in.fb)) {
                return plan;
            }
            withBody.selection = MailBody(text, in.net.MailLines);
        }
        return BeginMail(in, withBody);
    }
    ArticleRec article = SelectedArticle(in.log, context.entry, context.row, context.rowPositions);
    LineReader reader;
    // The log is opened even when a selection supplies the quotation, so an unreadable log ends
    // the command either way.
    if (!OpenLog(in, reader)) {
        return plan;
    }
    if (!context.selection.empty()) {
        plan.quotation = QuoteText(context.selection, in.net.referenceletter);
    } else if (!ReadQuotation(in, reader, article.Position, &plan.quotation)) {
        return plan;
    }
    reader.Close();
    ApplyEditCodeSet(in.net, article.BoardID, true, plan);
    plan.ok = true;
    plan.kind = WriteKind::Response;
    // The prompt proposes the title with the response header, but an emptied prompt falls back to
    // the bare title: "Re: Hi" is offered, "Hi" is used.
    plan.proposal = MakeResTitle(in.net, article.Title);
    plan.emptyAnswerTitle = article.Title;
    plan.target = article;
    plan.text = TextKind::Board;
    return plan;
}

// Has no failing path: the plan is ok from the start, also when no article is found.
WritingPlan BeginMail(const WritingSources& in, const WritingContext& context) {
    const NetData& net = in.net;
    WritingPlan plan;
    plan.ok = true;
    plan.kind = WriteKind::Mail;
    plan.quotation = QuoteText(context.selection, net.referenceletter);
    ArticleRec article = SelectedArticle(in.log, context.entry, context.row, context.rowPositions);
    plan.signatureName = net.mailsignature;
    // The title alone decides between reply and fresh mail, so an article without a title is
    // treated as a fresh mail too.
    if (article.Title.empty()) {
        // A fresh mail: nothing of the article goes into the templates.
        plan.target = ArticleRec{};
        if (context.entry == 0) {
            plan.target.BoardID = kMailBoardID;
        }
    } else {
        plan.target = article;
        if (context.entry == 0) {
            // A board's set changes only the signature of a mail; the code and bottom below are
            // the network's mail templates in every case.
            plan.target.BoardID = kMailBoardID;
        } else if (const EditCodeSet* set = FindEditCodeSet(net, article.BoardID)) {
            plan.signatureName = set->Signature;
        }
        plan.proposal = MakeResTitle(net, article.Title);
    }
    plan.code = net.mailedit;
    plan.bottom = net.mailbottom;
    plan.emptyAnswerTitle = net.titlenothing;
    plan.text = TextKind::Mail;
    return plan;
}

Composition FinishWriting(const WritingSources& in, const WritingPlan& plan,
                          const std::optional<std::string>& answer) {
    Composition result;
    // No answer means the prompt was cancelled, while an empty answer is valid and takes
    // `emptyAnswerTitle`.
    if (!plan.ok || !answer) {
        return result;
    }
    ArticleRec target = plan.target;
    target.Title = answer->empty() ? plan.emptyAnswerTitle : *answer;
    result.ok = true;
    result.text = plan.text;
    result.block =
        ComposePost(in, plan.code, plan.quotation, plan.signatureName, plan.bottom, target);
    return result;
}

bool QuoteFromLog(const WritingSources& in, int64_t position, std::string* quotation) {
    LineReader reader;
    if (!OpenLog(in, reader)) {
        return false;
    }
    return ReadQuotation(in, reader, position, quotation);
}

// `starts` holds the offset of each line. For "h1\r\nh2\r\n\r\nbody" it is 0, 4, 8, 10, so
// `mailLines` 3 gives "body", and 9 is lowered to 3 with the same result. If the text ends in CR
// LF, the last start equals its size and the result may be empty.
std::string MailBody(std::string_view articleText, int32_t mailLines) {
    // Lines as the article view shows them; the caret goes down `mailLines`
    // lines but never past the last one.
    std::vector<size_t> starts{0};
    for (size_t i = articleText.find("\r\n"); i != std::string_view::npos;
         i = articleText.find("\r\n", i + 2)) {
        starts.push_back(i + 2);
    }
    if (articleText.empty()) {
        return {};
    }
    // A negative count must become 0 before the cast, which would otherwise make it huge and
    // select the last line.
    size_t line = mailLines < 0 ? 0 : static_cast<size_t>(mailLines);
    if (line >= starts.size()) {
        line = starts.size() - 1;
    }
    return std::string(articleText.substr(starts[line]));
}

}  // namespace qwd
