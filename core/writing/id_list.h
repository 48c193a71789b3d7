#pragma once
// The writer ID memo list file.

#include <string>
#include <vector>

namespace qwd {

struct State;

struct IDListRec {
    std::string ID;
    std::string Name;
    std::string Memo;
};

bool ReadIDList(State& state, const std::string& path);

}  // namespace qwd
