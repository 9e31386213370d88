/*
 * Converts record field values to and from their setup-store text: YES or NO, decimal integers,
 * rounded fixed-point reals, and times through the store's %t and %j formatter and scanner. The
 * readers return the caller's default on text that does not scan.
 */
#include "records/ValueText.h"

#include "platform/core/TextCase.h"
#include "store/Formatter.h"
#include "store/Scanner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nb {

std::string BoolText(bool value) {
    return value ? "YES" : "NO";
}

bool BoolFromText(std::string_view text) {
    // Empty text, "NO" and any other word read as false.
    return EqualNoCase(text, "YES");
}

std::string IntText(std::int64_t value) {
    return std::to_string(value);
}

std::string RealText(float value, int decimals) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Clamping to 0..18 keeps the "%.*f" output of any value below 1e7 inside the 64-byte text
    // buffer.
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    // Most stored reals are zero (of either sign): no formatting for them.
    if (value == 0)
        return decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
    // Round to 7 significant digits first.
    char digits[32];
    // "%.6e" writes one digit before the point and six after, and strtod reads it back, so rounded
    // carries 7 significant digits.
    std::snprintf(digits, sizeof digits, "%.6e", static_cast<double>(value));
    const double rounded = std::strtod(digits, nullptr);
    if (std::fabs(rounded) >= 1e7) {
        std::snprintf(digits, sizeof digits, "%.6E", rounded);
        return digits;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    std::string out = text;
    // For -0.0004 with 2 decimals the text is "-0.00"; only sign, zeros and point remain, so
    // "0.00" is returned.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1); // no sign on a value that rounds to zero
    return out;
}

std::string TimeText(std::int32_t seconds) {
    return FormatText("%t", seconds);
}

std::string DateTimeText(std::int32_t epochSeconds) {
    return FormatText("%j", epochSeconds);
}

std::int32_t TimeFromText(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    return ScanText(text, "%t", &value) ? value : defaultValue;
}

std::int32_t DateTimeFromText(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    return ScanText(text, "%j", &value) ? value : defaultValue;
}

} // namespace nb
