/*
 * Parses the raw input as an ID list and, if that succeeds, looks each record up in the very list
 * it came from, ignoring the answers.
 */
#include "core/network/id_list.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    SilentFeedback fb;
    State s = fuzz::MakeState(fb);
    std::string path =
        fuzz::WriteFile("IDLIST.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    if (ReadIDList(path, s.net.charset, s.IDListItems, s.fb())) {
        for (const IDListRec& item : s.IDListItems) {
            IsWriterListed(s.IDListItems, item.ID, item.Name);
        }
    }
    return 0;
}
