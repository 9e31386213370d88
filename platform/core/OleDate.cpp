/*
 * Converts automation DATE values to and from text through a civil-date algorithm that counts days
 * from 1970, shifted by kOriginFromUnix. Writing splits the value into a whole day and a count of
 * seconds rounded to the second. Reading tries ISO first, then month/day/year with the host's date
 * separator, then a bare time. Each call reads the separators from GetDateTimeSeparators, so a
 * change applies at once.
 */
#include "platform/core/OleDate.h"

#include "platform/core/DateTimeSeparators.h"
#include "platform/core/TextCase.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace nb {
namespace {

// Days from 1 Jan 1970 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of the year counted from 1 March: 1 March gives 0, and 1 January (m + 9 = 10) gives
    // (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 1 March of year 0 to 1 January 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// 30 Dec 1899 counted from 1 Jan 1970.
constexpr std::int64_t kOriginFromUnix = -25569;

// Reads 1 to maxDigits digits.
bool ReadNumber(std::string_view text, std::size_t& pos, int maxDigits, unsigned& value) {
    const std::size_t start = pos;
    value = 0;
    // maxDigits limits the run: "123" read with a limit of 2 gives 12 and leaves pos at the '3'.
    while (pos < text.size() && IsDigitAscii(text[pos]) &&
           pos - start < static_cast<std::size_t>(maxDigits))
        value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    return pos > start;
}

bool Take(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The round trip rejects days past the end of a month: 30 February normalizes into March and no
// longer matches.
bool ValidDate(std::int64_t y, unsigned m, unsigned d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    std::int64_t ny;
    unsigned nm, nd;
    CivilFromDays(DaysFromCivil(y, m, d), ny, nm, nd);
    return ny == y && nm == m && nd == d;
}

// HH:MM[:SS] with separator sep; seconds of the day.
bool ReadTime(std::string_view text, std::size_t& pos, char sep, double& seconds) {
    unsigned h, mi, s = 0;
    // Hours and minutes may have one or two digits, and the separator between them is required.
    if (!ReadNumber(text, pos, 2, h) || !Take(text, pos, sep) || !ReadNumber(text, pos, 2, mi))
        return false;
    // A separator with no seconds after it, as in "10:30:", fails.
    if (Take(text, pos, sep) && !ReadNumber(text, pos, 2, s))
        return false;
    if (h > 23 || mi > 59 || s > 59)
        return false;
    seconds = h * 3600.0 + mi * 60.0 + s;
    return true;
}

} // namespace

std::string OleDateText(double days) {
    if (!OleDateInRange(days))
        return {};
    const TDateTimeSeparators sep = GetDateTimeSeparators();
    // trunc goes toward zero, so for -1.25 the whole part is -1 and the magnitude of the fraction
    // is 0.25, which is 21600 seconds, 06:00.
    const double whole = std::trunc(days);
    // Round to the second first, so that 23:59:59.9 becomes the next day.
    std::int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
    std::int64_t day = static_cast<std::int64_t>(whole);
    // A carry moves the day away from zero: 0.9999999 rounds to 86400 seconds and gives day 1 at
    // midnight, which is written as the date alone.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += days < 0 ? -1 : 1;
    }
    char buffer[64];
    std::string text;
    // On day 0 only the time is written, so 0.0 gives "00:00:00".
    if (day != 0) {
        std::int64_t y;
        unsigned m, d;
        // Adding kOriginFromUnix turns days from the origin into days from 1970.
        CivilFromDays(day + kOriginFromUnix, y, m, d);
        std::snprintf(buffer, sizeof buffer, "%02u%c%02u%c%04lld", m, sep.Date, d, sep.Date,
                      static_cast<long long>(y));
        text = buffer;
    }
    if (seconds != 0 || day == 0) {
        std::snprintf(buffer, sizeof buffer, "%02lld%c%02lld%c%02lld",
                      static_cast<long long>(seconds / 3600), sep.Time,
                      static_cast<long long>(seconds / 60 % 60), sep.Time,
                      static_cast<long long>(seconds % 60));
        text += text.empty() ? "" : " ";
        text += buffer;
    }
    return text;
}

bool OleDateFromText(std::string_view text, double& days) {
    // Only spaces are trimmed; a tab makes the text fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const TDateTimeSeparators sep = GetDateTimeSeparators();
    std::size_t pos = 0;
    std::int64_t day = 0;
    double seconds = 0;
    bool haveDate = false;
    bool iso = false;
    unsigned a, b, c;
    // The text is taken as ISO only when exactly four digits lead and a '-' follows them.
    if (ReadNumber(text, pos, 4, a) && pos == 4 && Take(text, pos, '-')) {
        // YYYY-MM-DD
        if (!ReadNumber(text, pos, 2, b) || !Take(text, pos, '-') || !ReadNumber(text, pos, 2, c) ||
            !ValidDate(a, b, c))
            return false;
        day = DaysFromCivil(a, b, c) - kOriginFromUnix;
        haveDate = iso = true;
        // After an ISO date only the end of the text, 'T' or a blank may follow. The time after it
        // always uses ':', whatever the host's separator.
        if (pos < text.size() && !Take(text, pos, 'T') && !Take(text, pos, ' '))
            return false;
    } else if (pos = 0; ReadNumber(text, pos, 2, a) && Take(text, pos, sep.Date)) {
        // MM/DD/YYYY
        if (!ReadNumber(text, pos, 2, b) || !Take(text, pos, sep.Date) ||
            !ReadNumber(text, pos, 4, c) || !ValidDate(c, a, b))
            return false;
        day = DaysFromCivil(c, a, b) - kOriginFromUnix;
        haveDate = true;
        if (pos < text.size() && !Take(text, pos, ' '))
            return false;
    } else {
        // Neither date form matched, so the whole text is read again as a time.
        pos = 0;
    }
    // A time is required when there is no date, or when text remains after the date.
    if (!haveDate || pos < text.size()) {
        if (!ReadTime(text, pos, iso ? ':' : sep.Time, seconds) || pos != text.size())
            return false;
    }
    const double fraction = seconds / 86400.0;
    // The time takes the sign of the day, as the written form has it: day -1 with 06:00 gives
    // -1.25.
    days = static_cast<double>(day) + (day < 0 ? -fraction : fraction);
    return true;
}

} // namespace nb
