#pragma once
// The seven time-stamp captions of the editor. The time is a parameter, so the
// caller decides when it is taken (once, when the submenu opens) and tests can
// fix it.

#include <array>
#include <string>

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

// Sunday = 0 .. Saturday = 6 (proleptic Gregorian calendar).
int DayOfWeek(int year, int month, int day);

// The Japanese era of a date ("令和", "平成", ...) and the year within it, from
// ICU's Japanese calendar. False (and nothing set) if ICU cannot tell.
bool JapaneseEra(const DateTime& t, std::string* eraName, int* eraYear);

// Captions 0..6: "yyyy/mm/dd(ddd)", the same with " hh:nn" and " hh:nn:ss",
// "yyyy年mm月dd日(aaa)" with the same two additions, and "ggge年mm月dd日(aaa)".
std::array<std::string, 7> TimeStampCaptions(const DateTime& t);

}  // namespace qwd
