/*
 * Measures and parses the shared decimal number syntax by hand, so that strtold sees only text
 * that has already been checked.
 */
#include "platform/core/NumberText.h"

#include "platform/core/TextCase.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace nb {

std::size_t DecimalNumberLength(std::string_view t) {
    std::size_t p = 0;
    if (p < t.size() && (t[p] == '+' || t[p] == '-'))
        ++p;
    std::size_t digits = 0;
    while (p < t.size() && IsDigitAscii(t[p]))
        ++p, ++digits;
    // The point is consumed only when there are digits before or after it: "5." has length 2, ".5"
    // has length 2, and "." alone has length 0.
    if (p < t.size() && t[p] == '.') {
        std::size_t q = p + 1;
        while (q < t.size() && IsDigitAscii(t[q]))
            ++q, ++digits;
        if (digits > 0)
            p = q;
    }
    if (digits == 0)
        return 0;
    // An exponent counts only when it has digits: "1e" has length 1, "1e+5" has length 4.
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < t.size() && (t[q] == '+' || t[q] == '-'))
            ++q;
        const std::size_t start = q;
        while (q < t.size() && IsDigitAscii(t[q]))
            ++q;
        if (q > start)
            p = q;
    }
    return p;
}

bool ParseDecimalNumber(std::string_view text, long double& value) {
    if (text.empty() || DecimalNumberLength(text) != text.size())
        return false;
    // A syntactically valid number can still overflow to infinity, as "1e99999" does, and is then
    // refused.
    value = std::strtold(std::string(text).c_str(), nullptr);
    return std::isfinite(value);
}

} // namespace nb
