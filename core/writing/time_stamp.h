#pragma once
// The seven time-stamp captions of the editor. The time is a parameter, so the
// caller decides when it is taken (once, when the submenu opens) and tests can
// fix it.

#include <array>
#include <string>

#include "core/text/date_time.h"

namespace qwd {

// Sunday = 0 .. Saturday = 6 (proleptic Gregorian calendar).
int DayOfWeek(int year, int month, int day);

// The Japanese era of a date ("令和", "平成", ...) and the year within it, from
// ICU's Japanese calendar. False (and nothing set) if ICU cannot tell.
bool JapaneseEra(const DateTime& t, std::string* eraName, int* eraYear);

// Captions 0..6: "yyyy/mm/dd(ddd)", the same with " hh:nn" and " hh:nn:ss",
// "yyyy年mm月dd日(aaa)" with the same two additions, and "ggge年mm月dd日(aaa)".
std::array<std::string, 7> TimeStampCaptions(const DateTime& t);

}  // namespace qwd
