#pragma once

#include <string>
#include <string_view>

// Text forms of the automation DATE: days since 30 Dec 1899 00:00 as a real, the
// whole part counting days (negative before the origin) and the magnitude of the
// fraction the time of that day (-1.25 is 29 Dec 1899 06:00).
//
// Written as month/day/year and 24-hour time, "MM/DD/YYYY HH:MM:SS", with the
// host's date and time separators, the form the setup file uses for its dates.
// As the automation conversions do, the time is left out at midnight and the date
// on day 0 (a pure time). Read back: that form, the date or the time alone
// (seconds optional), and ISO 8601 "YYYY-MM-DD[T| ]HH:MM[:SS]".

namespace nb {

// The range of days a date may hold: 1 January 100 to 31 December 9999.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958465.999999;
inline bool OleDateInRange(double days) {
    return days >= kMinOleDate && days <= kMaxOleDate; // false for NaN too
}

// The text of a date in range (empty for one out of range).
std::string OleDateText(double days);

// False when the text is none of the forms above or the date does not exist.
bool OleDateFromText(std::string_view text, double& days);

} // namespace nb
