#pragma once
// The signature file: named signatures, some marked for the random choice.

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

struct SignatureRec {
    std::string Name;
    int64_t Position = 0;  // 1-based byte position of the line after the name line
    bool AutoChange = false;
};

// Reads the names of the signature file at `path` (in `cs`, or UTF-8 after a
// byte-order mark) into `signatures`. False (after its message) when it
// cannot be opened.
bool ReadSignatures(const std::string& path, Charset cs, std::vector<SignatureRec>& signatures,
                    Feedback& fb);

// The text of the named signature (begins with CR LF, no line break after its
// last line), or of a random "@@" entry for the name "autochange", read from
// the file at `path` that `signatures` was read from. Empty when nothing matches.
std::string GetSignature(const std::string& path, Charset cs,
                         const std::vector<SignatureRec>& signatures, const std::string& name,
                         Feedback& fb);

}  // namespace qwd
