/*
 * Builds the failed FileResult values, with the reason text fixed at the moment of failure.
 */
#include "core/text/file_result.h"

#include "core/text/errno_text.h"

namespace qwd {

std::string FileResult::Text() const {
    return path + "（" + reason + "）";
}

FileResult FileFailed(std::string path, int err) {
    return FileFailed(std::move(path), err, ErrnoText(err));
}

FileResult FileFailed(std::string path, int err, std::string reason) {
    // Values follow the member order of FileResult; `path` and `reason` are both strings, so
    // swapping them would still compile.
    return {false, std::move(path), err, std::move(reason), OpenProblem::None};
}

// None and Unreadable share the last text. `err` stays 0, as no errno is involved.
FileResult FileUnread(std::string path, OpenProblem problem) {
    const char* reason = problem == OpenProblem::NotAFile   ? "ファイルではありません"
                         : problem == OpenProblem::TooLarge ? "大きすぎます"
                         : problem == OpenProblem::Missing  ? "ありません"
                                                            : "読み込めません";
    FileResult r = FileFailed(std::move(path), 0, reason);
    r.problem = problem;
    return r;
}

}  // namespace qwd
