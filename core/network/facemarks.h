#pragma once
// The facemark file: texts for F1..F10 alone, with Shift and with Ctrl.

#include <array>
#include <string>

#include "core/text/charset.h"

namespace qwd {

class Feedback;

// [key 0..9][state 0 = alone, 1 = Shift, 2 = Ctrl]
using Facemarks = std::array<std::array<std::string, 3>, 10>;

// Reads the facemark file (in `cs`, or UTF-8 after a byte-order mark) into
// `facemarks`. False (after its message) when it cannot be opened.
bool ReadFacemarks(const std::string& path, Charset cs, Facemarks& facemarks, Feedback& fb);

}  // namespace qwd
