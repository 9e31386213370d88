#pragma once

#include <cstdint>
#include <string_view>

// The suite's time model. The epoch is 31 December 1984 00:00 local time:
// epoch seconds count seconds since then (1 January 1985 00:00 is 86,400),
// day numbers count days since then (1 January 1985 is day 1, day 0 means
// "no date"), intervals are plain seconds. The host date-time is a double of
// days since 30 December 1899. Everything here is computed on the civil
// (proleptic Gregorian) calendar; only NowEpochSeconds and HostDateTimeNow
// consult the local clock.

namespace nb {

using TDayNumber = std::uint16_t;
using TEpochSeconds = std::int32_t;
using THostDateTime = double;

constexpr std::int32_t kSecondsPerDay = 86400;

// Host date-time of the epoch (31 Dec 1984 00:00): 31,047 days after 30 Dec 1899.
constexpr THostDateTime kEpochHostDateTime = 31047.0;

// Day number of a date. Months above 13 carry into the year; day and month may
// run past their ranges (day 32 of January is 1 February, month 13 is January of
// the next year). All zero, or a year of 1984 or earlier, gives 0. The result
// keeps the low 16 bits.
TDayNumber EncodeDayNumber(int year, int month, int day);

// Year, month and day of the date epoch + dayNumber.
void DecodeDayNumber(TDayNumber dayNumber, int& year, int& month, int& day);

// EncodeDayNumber × 86,400 + the time of day. Results beyond the 32-bit range
// (dates after 19 January 2053) are clamped to it rather than wrapped.
TEpochSeconds EncodeEpochSeconds(int year, int month, int day, int hours, int minutes, int seconds);

// The date and time of day of an epoch-seconds value. Negative values give dates
// before the epoch.
void DecodeEpochSeconds(TEpochSeconds value, int& year, int& month, int& day, int& hours,
                        int& minutes, int& seconds);

// (dateTime − epoch) × 86,400 rounded to the nearest integer, ties to even,
// clamped to the 32-bit range.
TEpochSeconds EpochSecondsFromDateTime(THostDateTime dateTime);
THostDateTime DateTimeFromEpochSeconds(TEpochSeconds value);

// Hours, minutes and seconds of an interval (C division: a negative interval
// gives negative parts) and back.
void SplitInterval(std::int32_t value, int& hours, int& minutes, int& seconds);
std::int32_t JoinInterval(int hours, int minutes, int seconds);

// Day number of today's local date × 86,400 + local time of day in whole seconds.
TEpochSeconds NowEpochSeconds();

// The local date and time now as a host date-time (used for item stamps).
THostDateTime HostDateTimeNow();

// Host date-time of a civil date and time (no range limits).
THostDateTime HostDateTimeFromCivil(int year, int month, int day, int hours, int minutes,
                                    double seconds);

// Day number from a text and a picture such as "yyyymmdd": only the digits of the
// text count; "yyyy" (else "yy"), "mm" and "dd" in the picture give the positions
// of the year, month and day in that digit string. 0 when a part is missing or not
// a number; a two-digit year always gives 0.
TDayNumber DayNumberFromPicture(std::string_view text, std::string_view picture);

} // namespace nb
