/*
 * Fills the table of function key texts from a file, line by line, and hands it over only when the
 * whole file was read, so a failure leaves the caller's table as it was.
 */
#include "core/network/facemarks.h"

#include "core/text/chars.h"
#include "core/text/feedback.h"
#include "core/text/line_reader.h"

namespace qwd {

bool ReadFacemarks(const std::string& path, Charset networkCharset, Facemarks& facemarks,
                   Feedback& fb) {
    LineReader reader;
    auto fail = [&] {
        fb.Beep();
        fb.Message(OpenProblemText(path, reader.Problem(), path + " が存在しません"), Icon::Stop,
                   kErrorTitle);
        return false;
    };
    if (!reader.Open(path, WholeFileLimit())) {
        return fail();
    }
    BusyScope busy(fb);
    const Charset cs = reader.Format(networkCharset).charset;
    Facemarks table;
    int keyState = 0;  // a line with an unknown state letter keeps the previous state
    std::string raw;
    while (reader.ReadLine(raw)) {
        std::string line = Decode(raw, cs);
        if (line.find('=') == std::string::npos) {
            continue;
        }
        std::string letter = LowerAscii(CharMid(line, 1, 1));
        if (letter == "n") {
            keyState = 0;
        } else if (letter == "s") {
            keyState = 1;
        } else if (letter == "c") {
            keyState = 2;
        }
        // "S-03=(^^)" has its number in characters 3 and 4 and its text from character 6, so it
        // fills table[2][1]; numbers outside 1 to 10 are dropped.
        int32_t key = LeadingNumber(CharMid(line, 3, 2)) - 1;
        if (key >= 0 && key <= 9) {
            table[static_cast<size_t>(key)][static_cast<size_t>(keyState)] = CharMid(line, 6);
        }
    }
    if (reader.Problem() != OpenProblem::None) {  // it grew past the limit
        return fail();
    }
    // Keys the file does not name become empty here, because the local table started empty.
    facemarks = table;
    return true;
}

}  // namespace qwd
