#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text forms of record fields in the setup store.

namespace nb {

// "YES" or "NO"; only "YES" in any letter case reads as true.
std::string BoolText(bool value);
bool BoolFromText(std::string_view text);

std::string IntText(std::int64_t value);

// Fixed-point with the field's decimals and at most 7 significant digits: the value
// is rounded to 7 significant digits, then written with exactly `decimals` decimals
// ("123456.789" with 3 decimals is "123456.800"). A value whose whole part has more
// than 7 digits is written in exponent form ("1.234568E+07"), which FloatFromText
// reads back.
std::string RealText(float value, int decimals);

// '%t' and '%j' forms; reading gives the default when the text does not scan.
std::string TimeText(std::int32_t seconds);
std::string DateTimeText(std::int32_t epochSeconds);
std::int32_t TimeFromText(std::string_view text, std::int32_t defaultValue);
std::int32_t DateTimeFromText(std::string_view text, std::int32_t defaultValue);

} // namespace nb
