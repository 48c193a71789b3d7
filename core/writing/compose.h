#pragma once
// The blocks that the three writing commands (new post, response, mail) hand
// to the editor: templates, block layout, response titles, and the choice of
// target, edit-code set, signature and quotation for each command.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log_model.h"
#include "core/network/net_data.h"
#include "core/network/signatures.h"

namespace qwd {

class Feedback;

// What the writing commands read: the network, the open log and its model,
// the signatures, and where they report.
struct WritingSources {
    const NetData& net;
    const LogModel& log;
    const std::string& logFileName;
    std::string signatureFile;  // ready to open
    const std::vector<SignatureRec>& signatures;
    Feedback& fb;
};

// \b board ID, \t title, \n number, \i writer ID, \h writer name (either letter
// case); "\" with any other character, or at the end, gives nothing; then
// every "~" (also one from a substituted value) becomes CR LF.
std::string ExpandTemplate(std::string_view templ, std::string_view boardID, std::string_view title,
                           int32_t number, std::string_view writerID, std::string_view writer);

// The block: expanded code, the quotation (when not empty), the signature
// (which begins with its own CR LF), the expanded bottom, each followed by CR LF.
// The target's BoardID, Title, Number, WriterID and Writer fill the templates.
std::string ComposePost(const WritingSources& in, std::string_view code, std::string_view quotation,
                        const std::string& signatureName, std::string_view bottom,
                        const ArticleRec& target);

// `restitleheader` with its first "$" replaced by the title; without "$" the
// title follows `restitleheader`.
std::string MakeResTitle(const NetData& net, std::string_view title);

enum class WriteKind { NewPost, Response, Mail };

// What the viewer knows when a writing command starts.
struct WritingContext {
    size_t entry = 0;                   // BoardList entry, 0 = mailbox
    long row = -1;                      // selected ArticleList row, -1 = none
    std::vector<int64_t> rowPositions;  // Position of each row
    std::string selection;              // selected text of the article view, CR LF; may be empty
};

// The first step of a writing command: what the title prompt proposes, and
// everything the second step needs.
struct WritingPlan {
    bool ok = false;  // false: the command ends here (any message was shown)
    WriteKind kind = WriteKind::NewPost;
    std::string proposal;  // proposed text of the title prompt
    ArticleRec target;     // board ID, title, number, writer ID and name for the templates
    std::string code, signatureName, bottom;
    std::string quotation;
    std::string emptyAnswerTitle;     // the title used when the answer is empty
    TextKind text = TextKind::Board;  // the text it goes to
};

// The second step: the block and the text it goes to.
struct Composition {
    bool ok = false;                  // false when the prompt was cancelled
    TextKind text = TextKind::Board;  // the text it goes to
    std::string block;
};

// New post on the selected board; with the mailbox selected it is a mail.
WritingPlan BeginNewPost(const WritingSources& in, const WritingContext& context);
// Response to the selected board article, quoting the selection or the article
// read back from the log. In the mailbox it is a mail quoting the selection,
// or the mail's body when nothing is selected. No rows: nothing happens.
WritingPlan BeginResponse(const WritingSources& in, const WritingContext& context);
// Mail: a reply to the selected mail or to the writer of the selected board
// article, or a fresh mail; the selection is quoted.
WritingPlan BeginMail(const WritingSources& in, const WritingContext& context);
// Completes the command with the answer typed into the title prompt
// (nothing when the prompt was cancelled).
Composition FinishWriting(const WritingSources& in, const WritingPlan& plan,
                          const std::optional<std::string>& answer);

// The quotation of a response read from the log at `position`: the body lines
// after the header block, up to the next header or end mark, each prefixed with
// `referenceletter`, joined by CR LF. False after its message.
bool QuoteFromLog(const WritingSources& in, int64_t position, std::string* quotation);

// The part of a shown mail that the response command selects: from the first
// line after the header block to the end.
std::string MailBody(std::string_view articleText, int32_t mailLines);

}  // namespace qwd
