#include <sqlite3.h>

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
// in place of the index (when not empty), "\0\0", bytes put in place of one
// row of the index's postings (when not empty; its first byte tells which
// row). The archive is searched on a scratch index in a scratch folder,
// through the index and by scanning; its hits are those of the one-log
// search of each file (only some of them when a database or a row was put
// in), which finds the same in pieces as in one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qwd;
    namespace fs = std::filesystem;
    SilentFeedback fb;
    auto parts = fuzz::Parts(data, size, 7);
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
    const bool planted = !parts[5].empty() || !parts[6].empty();
    if (planted) {
        fuzz::WriteFile(std::string("cut/") + kArchiveIndexName, parts[5]);
    }
    const ArchiveFiles files = ListCutFiles(net, fuzz::Folder());
    UpdateArchiveIndex(files, net, fb);
    if (!parts[6].empty()) {
        sqlite3* db = nullptr;
        const std::string path = cut + "/" + kArchiveIndexName;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db,
                               "UPDATE postings SET data=?1 WHERE id=(SELECT id FROM postings"
                               " ORDER BY id LIMIT 1 OFFSET ?2)",
                               -1, &s, nullptr);
            const std::string_view row = parts[6].substr(1);
            sqlite3_bind_blob(s, 1, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 2, static_cast<unsigned char>(parts[6][0]));
            sqlite3_step(s);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }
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
            std::vector<SearchHit> whole, pieces;
            SearchLogFile(cut + "/" + name, net, options, fb,
                          [&](const SearchHit& h) { whole.push_back(h); });
            // In small pieces on two threads: the same hits, numbered and
            // ordered the same.
            SearchOptions small = options;
            small.scan.pieceBytes = 16 + static_cast<int64_t>(size / (2 + size % 16));
            small.scan.threads = 2;
            SearchLogFile(cut + "/" + name, net, small, fb,
                          [&](const SearchHit& h) { pieces.push_back(h); });
            auto same = [](const SearchHit& x, const SearchHit& y) {
                return x.kind == y.kind && x.index == y.index && x.position == y.position;
            };
            if (!std::equal(whole.begin(), whole.end(), pieces.begin(), pieces.end(), same)) {
                std::abort();
            }
            for (const SearchHit& h : whole) {
                expected.emplace_back(name, h.position);
            }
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
