#pragma once
// A local calendar date and time, and the clock that gives it. Below every
// layer that names a time, so the windows' clock and the editor's time stamps
// share one type.

namespace qwd {

struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

// The local date and time now.
DateTime NowLocal();

}  // namespace qwd
