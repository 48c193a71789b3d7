/*
 * Reads the first part of the input as a net data file, then applies what it defined to the second
 * part.
 */
#include "core/network/net_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    auto parts = fuzz::Parts(data, size, 2);
    std::string path = fuzz::WriteFile("NET.DAT", parts[0]);
    ReadNetData(path, s.net, s.fb());
    // The header items as read, applied to an arbitrary line.
    std::string_view line = parts[1];
    // These items come from the fuzzed file, so their settings need not suit the line at all.
    for (const HeaderItem* item : {&s.net.MailNumberItem, &s.net.MailTitleItem,
                                   &s.net.BBSBoardIDItem, &s.net.BBSResFromItem}) {
        ExtractItem(line, *item);
    }
    for (int k = 0; k < 4; ++k) {
        ItemSpecField(line, k);
    }
    return 0;
}
