/*
 * Indexes a text file in which a line starting with "@" names an entry and the lines below it are
 * its body. ReadSignatures keeps just the names and byte positions; GetSignature later reopens the
 * file, seeks to the chosen position and reads that one body. The positions therefore fit only the
 * file contents they were taken from, and an edited file needs reading again first.
 */
#include "core/network/signatures.h"

#include <random>

#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {
namespace {

void ReportMissing(Feedback& fb, const std::string& path, OpenProblem problem) {
    fb.Beep();
    fb.Message(OpenProblemText(path, problem, path + "がありません"), Icon::Stop, kErrorTitle);
}

// "autochange" matches in any letter case, other names exactly, and the first of duplicates wins.
// The result points into `entries`, so it lasts only while that vector is unchanged.
const SignatureRec* ChooseEntry(const std::vector<SignatureRec>& entries, const std::string& name) {
    if (LowerAscii(name) != "autochange") {
        for (const SignatureRec& e : entries) {
            if (e.Name == name) {
                return &e;
            }
        }
        return nullptr;
    }
    std::vector<const SignatureRec*> marked;
    for (const SignatureRec& e : entries) {
        if (e.AutoChange) {
            marked.push_back(&e);
        }
    }
    if (marked.empty()) {
        return nullptr;
    }
    static std::mt19937 rng{std::random_device{}()};
    // Both bounds are inclusive, hence size - 1; the empty case has to return earlier or this
    // would wrap around.
    std::uniform_int_distribution<size_t> pick(0, marked.size() - 1);
    return marked[pick(rng)];
}

}  // namespace

bool ReadSignatures(const std::string& path, Charset networkCharset,
                    std::vector<SignatureRec>& signatures, Feedback& fb) {
    LineReader reader;
    if (!reader.Open(path, WholeFileLimit())) {
        ReportMissing(fb, path, reader.Problem());
        return false;
    }
    BusyScope busy(fb);
    const Charset cs = reader.Format(networkCharset).charset;
    std::vector<SignatureRec> entries;
    std::string line;
    while (reader.ReadLine(line)) {
        if (!StartsWith(line, "@")) {
            continue;
        }
        SignatureRec rec;
        // "@@Foo" also passes the "@" test above, so the second mark decides both the flag and how
        // much to cut: 2 leaves "Foo".
        rec.AutoChange = StartsWith(line, "@@");
        rec.Name = Decode(std::string_view(line).substr(rec.AutoChange ? 2 : 1), cs);
        rec.Position = reader.Position();
        entries.push_back(std::move(rec));
    }
    if (reader.Problem() != OpenProblem::None) {  // it grew past the limit
        ReportMissing(fb, path, reader.Problem());
        return false;
    }
    // Replaced only after a complete read, so a failure leaves the caller's old list intact.
    signatures = std::move(entries);
    return true;
}

std::string GetSignature(const std::string& path, Charset networkCharset,
                         const std::vector<SignatureRec>& signatures, const std::string& name,
                         Feedback& fb) {
    LineReader reader;
    if (!reader.Open(path, WholeFileLimit())) {
        ReportMissing(fb, path, reader.Problem());
        return {};
    }
    BusyScope busy(fb);
    const SignatureRec* entry = ChooseEntry(signatures, name);
    // The file may have been shortened since it was read: nothing to show then.
    if (entry == nullptr || !reader.Seek(entry->Position)) {
        return {};
    }
    const Charset cs = reader.Format(networkCharset).charset;
    std::string result;
    std::string line;
    // The next name line or the end of the file closes the body, so a body line can't itself begin
    // with "@".
    while (reader.ReadLine(line) && !StartsWith(line, "@")) {
        result += "\r\n";
        result += Decode(line, cs);
    }
    if (reader.Problem() != OpenProblem::None) {
        ReportMissing(fb, path, reader.Problem());
        return {};
    }
    return result;
}

}  // namespace qwd
