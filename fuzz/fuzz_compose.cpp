#include <cstdlib>

#include "core/network/signatures.h"
#include "core/writing/compose.h"
#include "core/writing/quote.h"
#include "fuzz/fuzz_support.h"

// Input, split at "\0\0": code template, bottom template, quotation, signature
// file, signature name, board ID, title, writer ID, writer, the number's digits,
// the response title header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    auto p = fuzz::Parts(data, size, 11);
    std::string sign = fuzz::WriteFile("SIGN.DAT", p[3]);
    s.net.signaturefile = sign;
    s.net.referenceletter = ">";
    s.net.restitleheader = std::string(p[10]);
    ReadSignatures(sign, s.net.charset, s.Signatures, s.fb());

    ArticleRec target;
    target.BoardID = std::string(p[5]);
    target.Title = std::string(p[6]);
    target.WriterID = std::string(p[7]);
    target.Writer = std::string(p[8]);
    target.Number = static_cast<int32_t>(std::strtol(std::string(p[9]).c_str(), nullptr, 10));

    std::string expanded = ExpandTemplate(p[0], target.BoardID, target.Title, target.Number,
                                          target.WriterID, target.Writer);
    // "~" always becomes a line break, also inside a substituted value.
    if (expanded.find('~') != std::string::npos) {
        std::abort();
    }
    std::string quotation = QuoteText(p[2], s.net.referenceletter);
    std::string block =
        ComposePost(WritingSourcesOf(s), p[0], quotation, std::string(p[4]), p[1], target);
    // Every part of the block is followed by CR LF.
    if (block.size() < 2 || block.compare(block.size() - 2, 2, "\r\n") != 0) {
        std::abort();
    }
    MakeResTitle(s.net, target.Title);
    MailBody(p[2], target.Number % 64);
    return 0;
}
