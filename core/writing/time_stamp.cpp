/*
 * Turns a date and time into the editor's seven caption strings. The weekday comes from plain
 * integer arithmetic, while the era name and year come from ICU's Japanese calendar. The caption
 * builder joins both with zero-padded numbers and still fills the last caption when ICU fails. No
 * state is kept between calls.
 */
#include "core/writing/time_stamp.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

namespace qwd {

namespace {

constexpr const char* kEnglishDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kJapaneseDays[] = {"日", "月", "火", "水", "木", "金", "土"};
constexpr const char* kJapaneseCalendar = "ja_JP@calendar=japanese";

// The width is a minimum: 5 gives "05", while a longer number is written in full.
std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string Four(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

}  // namespace

int DayOfWeek(int year, int month, int day) {
    // Sakamoto's method.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Keeps the table index below in range; the result 0 is also Sunday's number.
    if (month < 1 || month > 12) {
        return 0;
    }
    // January and February count with the year before, so a leap day takes effect only from March.
    // 2024-02-29 uses y = 2023: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 = 4, Thursday.
    int y = month < 3 ? year - 1 : year;
    int w = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
    // The remainder of a negative sum is negative; callers index the day names with the result.
    return w < 0 ? w + 7 : w;
}

bool JapaneseEra(const DateTime& t, std::string* eraName, int* eraYear) {
    // The date is a calendar date, not an instant: do the whole computation in
    // GMT so that no time zone or summer time can move it to another day.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar gregorian(*icu::TimeZone::getGMT(), status);
    if (U_FAILURE(status)) {
        return false;
    }
    gregorian.setGregorianChange(-8.64e15, status);  // proleptic: no Julian dates
    // Drops the current time the calendar was constructed with, milliseconds included.
    gregorian.clear();
    // ICU counts months from 0.
    gregorian.set(t.year, t.month - 1, t.day, 12, 0, 0);
    UDate date = gregorian.getTime(status);
    if (U_FAILURE(status)) {
        return false;
    }
    icu::Locale japanese(kJapaneseCalendar);
    // The calendar takes ownership of the cloned time zone.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), japanese, status));
    if (U_FAILURE(status) || !calendar) {
        return false;
    }
    calendar->setTime(date, status);
    int32_t year = calendar->get(UCAL_YEAR, status);
    if (U_FAILURE(status)) {
        return false;
    }
    icu::SimpleDateFormat format(icu::UnicodeString("GGGG"), japanese, status);
    if (U_FAILURE(status)) {
        return false;
    }
    // The formatter starts in the default zone, where noon GMT may already be the next day and so
    // another era.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString name;
    format.format(date, name);
    std::string utf8;
    name.toUTF8String(utf8);
    if (utf8.empty()) {
        return false;
    }
    *eraName = utf8;
    *eraYear = year;
    return true;
}

std::array<std::string, 7> TimeStampCaptions(const DateTime& t) {
    int dow = DayOfWeek(t.year, t.month, t.day);
    std::string date =
        Four(t.year) + "/" + Two(t.month) + "/" + Two(t.day) + "(" + kEnglishDays[dow] + ")";
    std::string monthDay = Two(t.month) + "月" + Two(t.day) + "日(" + kJapaneseDays[dow] + ")";
    std::string japaneseDate = Four(t.year) + "年" + monthDay;
    std::string hm = " " + Two(t.hour) + ":" + Two(t.minute);
    std::string hms = hm + ":" + Two(t.second);

    std::string era;
    int eraYear = 0;
    std::string eraDate;
    // The era year is not padded: 2024-05-03 gives "令和6年05月03日(金)".
    if (JapaneseEra(t, &era, &eraYear)) {
        eraDate = era + std::to_string(eraYear) + "年" + monthDay;
    } else {
        eraDate = japaneseDate;  // without era data the Western year is the honest fallback
    }
    return {date,   date + hm, date + hms, japaneseDate, japaneseDate + hm, japaneseDate + hms,
            eraDate};
}

}  // namespace qwd
