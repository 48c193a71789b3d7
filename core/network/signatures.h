#pragma once
// The signature file: named signatures, some marked for the random choice.

#include <cstdint>
#include <string>
#include <vector>

namespace qwd {

struct State;

struct SignatureRec {
    std::string Name;
    int64_t Position = 0;  // 1-based byte position of the line after the name line
    bool AutoChange = false;
};

bool ReadSignatures(State& state, const std::string& path);

// The text of the named signature (begins with CR LF, no line break after its
// last line), or of a random "@@" entry for the name "autochange". Empty when
// nothing matches.
std::string GetSignature(State& state, const std::string& name);

}  // namespace qwd
