#pragma once
// The sample setup of the fictional network "サンプルネット": QWD.INI, the net
// data, board, signature, facemark and ID list files, the help text and a raw
// log of as many articles as asked, with the folders they name. The files
// depend only on the options, so tests and benchmarks can rely on them.

#include <cstddef>
#include <string>
#include <vector>

namespace qwd {

struct SampleOptions {
    size_t articles = 40;
    size_t bodyScale = 1;  // body length, as a multiple of the usual
    // Replace the sample's own files that exist; the ID list is still kept.
    bool force = false;
    bool helpText = true;  // write the sample's short QWD.txt
};

struct SampleResult {
    enum class Status { Written, Exists, Failed };
    Status status = Status::Failed;
    // Files of the sample that were there before, in the order of writing.
    // Without `force` they make Exists, and nothing is written at all.
    std::vector<std::string> existing;
    std::vector<std::string> kept;  // with `force`: existing files left alone
    std::string error;              // Failed: the path and what went wrong
};

SampleResult WriteSampleSetup(const std::string& dir, const SampleOptions& options);

}  // namespace qwd
