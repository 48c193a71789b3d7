#pragma once
// The facemark file: texts for F1..F10 alone, with Shift and with Ctrl.

#include <array>
#include <string>

namespace qwd {

struct State;

// [key 0..9][state 0 = alone, 1 = Shift, 2 = Ctrl]
using Facemarks = std::array<std::array<std::string, 3>, 10>;

bool ReadFacemarks(State& state, const std::string& path);

}  // namespace qwd
