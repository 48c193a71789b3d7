#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "core/network/net_data.h"
#include "core/search/archive_index.h"
#include "core/search/search_fold.h"
#include "core/search/search_log.h"
#include "fuzz/fuzz_support.h"

// Input: a net data file, "\0\0", two cut files, "\0\0", bytes appended to
// the first after it was indexed, "\0\0", the words, "\0\0", a database put
// in place of the index (when not empty). The archive is searched on a
// scratch index in a scratch folder, through the index and by scanning; its
// hits are those of the one-log search of each file (only some of them when
// a database was put in).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    namespace fs = std::filesystem;
    SilentFeedback fb;
    auto parts = fuzz::Parts(data, size, 6);
    const std::string cut = fuzz::Folder() + "/cut";
    std::error_code ec;
    fs::remove_all(cut, ec);
    fs::create_directories(cut);
    NetData net;
    ReadNetData(fuzz::WriteFile("NET.DAT", parts[0]), net, fb);
    net.cutlogdir = "cut";
    net.cutfileheader = "SN";
    net.viewlogfile = "VIEW.LOG";
    const std::string a = fuzz::WriteFile("cut/SNA.LOG", parts[1]);
    fuzz::WriteFile("cut/SNB.LOG", parts[2]);
    const bool planted = !parts[5].empty();
    if (planted) {
        fuzz::WriteFile(std::string("cut/") + kArchiveIndexName, parts[5]);
    }
    const ArchiveFiles files = ListCutFiles(net, fuzz::Folder());
    UpdateArchiveIndex(files, net, fb);
    fuzz::WriteFile("cut/SNA.LOG", std::string(parts[1]) + std::string(parts[3]));

    SearchOptions options;
    options.words = QueryWords(parts[4].substr(0, 256));
    if (options.words.empty() || options.words.size() > 8) {
        return 0;
    }
    struct Run {
        SearchField field;
        ArchivePlan plan;
    };
    for (const Run run :
         {Run{SearchField::Text, ArchivePlan::Auto}, Run{SearchField::Text, ArchivePlan::Index},
          Run{SearchField::Text, ArchivePlan::Scan}, Run{SearchField::Title, ArchivePlan::Auto},
          Run{SearchField::Writer, ArchivePlan::Auto},
          Run{SearchField::WriterID, ArchivePlan::Auto}}) {
        const SearchField field = run.field;
        options.field = field;
        std::vector<std::pair<std::string, int64_t>> hits;
        SearchArchive(
            files, net, options, fb,
            [&](const ArchiveHit& h) {
                if (std::find(files.names.begin(), files.names.end(), h.file) ==
                        files.names.end() ||
                    h.hit.position < 1) {
                    std::abort();  // a file or place not of the archive
                }
                hits.emplace_back(h.file, h.hit.position);
            },
            run.plan);
        if (field != SearchField::Text) {
            continue;
        }
        std::vector<std::pair<std::string, int64_t>> expected;
        for (const std::string& name : files.names) {
            SearchLogFile(cut + "/" + name, net, options, fb,
                          [&](const SearchHit& h) { expected.emplace_back(name, h.position); });
        }
        std::sort(hits.begin(), hits.end());
        std::sort(expected.begin(), expected.end());
        const bool same = hits == expected;
        const bool some = std::includes(expected.begin(), expected.end(), hits.begin(), hits.end());
        if (planted ? !some : !same) {
            std::abort();
        }
    }
    return 0;
}
