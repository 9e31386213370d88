/*
 * Converts among calendar dates, day numbers, epoch seconds and host date-times. Day numbers and
 * epoch seconds both count from 1984-12-31 (day 0, and second 0 at its midnight) through
 * kEpochCivilDays, while host date-times count days from 1899-12-30 with the time of day as a
 * fraction. Day counts come from DaysFromCivil and go back through CivilFromDays; clock readings
 * use local time.
 */
#include "store/TimeModel.h"

#include "platform/core/TextCase.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace nb {
namespace {

bool IsLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to a civil date (H. Hinnant's algorithm), valid for any year.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts March as the first month, so a leap day falls at the end of the counted year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// The day count of 1984-12-31 from 1970-01-01; every day number and epoch second is an offset from
// it.
const long long kEpochCivilDays = DaysFromCivil(1984, 12, 31);

TEpochSeconds ClampToEpochSeconds(long long value) {
    if (value > std::numeric_limits<TEpochSeconds>::max())
        return std::numeric_limits<TEpochSeconds>::max();
    if (value < std::numeric_limits<TEpochSeconds>::min())
        return std::numeric_limits<TEpochSeconds>::min();
    return static_cast<TEpochSeconds>(value);
}

// Calendar fields of an epoch-relative day offset (may be negative).
void DecodeDayOffset(long long days, int& year, int& month, int& day) {
    CivilFromDays(kEpochCivilDays + days, year, month, day);
}

bool TakeDigits(std::string_view digits, std::size_t at, std::size_t count, int& value) {
    // A picture field that is missing (npos) or runs past the digits fails the whole parse, giving
    // day number 0.
    if (at == std::string_view::npos || at + count > digits.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i)
        value = value * 10 + (digits[i] - '0');
    return true;
}

} // namespace

TDayNumber EncodeDayNumber(int year, int month, int day) {
    static constexpr int kDaysBeforeMonth[14] = {0,   0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334, 365};
    long long y = year;
    long long m = month;
    // Months over 13 carry into later years until they reach 13 or less, and the table holds month
    // 13 as the 365 days before next January: month 14 of 1990 becomes month 2 of 1991.
    while (m > 13) {
        m -= 12;
        ++y;
    }
    // Months below 0 are outside the table; carry them back into earlier years.
    while (m < 0) {
        m += 12;
        --y;
    }
    // A zero date, or any year up to 1984 after the carry, gives day number 0.
    if ((year == 0 && month == 0 && day == 0) || y <= 1984)
        return 0;
    long long days = kDaysBeforeMonth[m];
    if (m > 2 && IsLeapYear(y))
        ++days;
    // Adds the days from the epoch to the end of the previous year: 1985-01-01 gives 0 + 0 + 1 =
    // 1, and 1985-03-01 gives 59 + 0 + 1 = 60.
    days += DaysFromCivil(y - 1, 12, 31) - kEpochCivilDays;
    days += day;
    // Only the low 16 bits of the count are kept.
    return static_cast<TDayNumber>(static_cast<unsigned long long>(days) & 0xFFFFu);
}

void DecodeDayNumber(TDayNumber dayNumber, int& year, int& month, int& day) {
    DecodeDayOffset(dayNumber, year, month, day);
}

TEpochSeconds EncodeEpochSeconds(int year, int month, int day, int hours, int minutes,
                                 int seconds) {
    const long long value =
        static_cast<long long>(EncodeDayNumber(year, month, day)) * kSecondsPerDay +
        static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60 + seconds;
    return ClampToEpochSeconds(value);
}

void DecodeEpochSeconds(TEpochSeconds value, int& year, int& month, int& day, int& hours,
                        int& minutes, int& seconds) {
    long long days = value / kSecondsPerDay;
    long long rest = value % kSecondsPerDay;
    // Division truncates toward zero, so a negative value moves back one day: -1 gives day -1 and
    // the last second of 1984-12-30.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    DecodeDayOffset(days, year, month, day);
    SplitInterval(static_cast<std::int32_t>(rest), hours, minutes, seconds);
}

TEpochSeconds EpochSecondsFromDateTime(THostDateTime dateTime) {
    const double seconds = (dateTime - kEpochHostDateTime) * kSecondsPerDay;
    // A NaN date-time gives 0, and values beyond the 32-bit signed range take the TEpochSeconds
    // limits.
    if (std::isnan(seconds))
        return 0;
    // nearbyint rounds ties to even under the default rounding mode.
    const double rounded = std::nearbyint(seconds);
    if (rounded >= 2147483647.0)
        return std::numeric_limits<TEpochSeconds>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<TEpochSeconds>::min();
    return static_cast<TEpochSeconds>(rounded);
}

THostDateTime DateTimeFromEpochSeconds(TEpochSeconds value) {
    return kEpochHostDateTime + static_cast<double>(value) / kSecondsPerDay;
}

// The parts keep the sign of a negative value: 3725 gives 1, 2, 5 and -3725 gives -1, -2, -5.
void SplitInterval(std::int32_t value, int& hours, int& minutes, int& seconds) {
    hours = value / 3600;
    minutes = (value % 3600) / 60;
    seconds = value % 60;
}

std::int32_t JoinInterval(int hours, int minutes, int seconds) {
    const long long value =
        static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60 + seconds;
    return ClampToEpochSeconds(value);
}

TEpochSeconds NowEpochSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long long days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) -
        kEpochCivilDays;
    return ClampToEpochSeconds(days * kSecondsPerDay + local.tm_hour * 3600 + local.tm_min * 60 +
                               local.tm_sec);
}

THostDateTime HostDateTimeFromCivil(int year, int month, int day, int hours, int minutes,
                                    double seconds) {
    // Subtracting the day count of 1899-12-30 makes that day 0: 1899-12-31 at 12:00 gives 1.5.
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        DaysFromCivil(1899, 12, 30);
    return static_cast<double>(days) + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay;
}

THostDateTime HostDateTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Every stored value is stamped, millions in a load, and the local time of a
    // second costs far more than the rest: it is worked out once per second.
    thread_local std::time_t second = -1;
    thread_local THostDateTime secondStart = 0;
    // The local start is worked out again only when the second changes, and each thread keeps its
    // own copy of it.
    if (ts.tv_sec != second) {
        std::tm local{};
        localtime_r(&ts.tv_sec, &local);
        secondStart = HostDateTimeFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, local.tm_sec);
        second = ts.tv_sec;
    }
    // The nanoseconds add a fraction of a day: 500,000,000 of them add half a second.
    return secondStart + static_cast<double>(ts.tv_nsec) / 1e9 / kSecondsPerDay;
}

TDayNumber DayNumberFromPicture(std::string_view text, std::string_view picture) {
    std::string digits;
    // Only the digits of text are kept, and the places of "yyyy", "mm" and "dd" in picture index
    // into them: "2024-03-05" with picture "yyyymmdd" gives digits "20240305" and 2024, 3, 5.
    for (char c : text)
        if (IsDigitAscii(c))
            digits.push_back(c);
    int year = 0;
    int month = 0;
    int day = 0;
    bool ok;
    // Without "yyyy", the two digits under "yy" are taken as the year with no century added.
    if (const std::size_t at = FindNoCase(picture, "yyyy"); at != std::string_view::npos)
        ok = TakeDigits(digits, at, 4, year);
    else
        ok = TakeDigits(digits, FindNoCase(picture, "yy"), 2, year);
    ok = ok && TakeDigits(digits, FindNoCase(picture, "mm"), 2, month);
    ok = ok && TakeDigits(digits, FindNoCase(picture, "dd"), 2, day);
    return ok ? EncodeDayNumber(year, month, day) : 0;
}

} // namespace nb
