#pragma once

#include <cstddef>
#include <string_view>

// The decimal number syntax shared by the scanner, the number helpers and the
// variant conversions: [sign] digits [. digits] [e|E [sign] digits], at least one
// digit before or after the point. An exponent without digits is not part of the
// number.

namespace nb {

// Length of the number at the start of text; 0 when text does not start with one.
std::size_t DecimalNumberLength(std::string_view text);

// True, with value, when the whole of text is a finite number.
bool ParseDecimalNumber(std::string_view text, long double& value);

} // namespace nb
