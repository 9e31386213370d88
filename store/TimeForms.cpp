/*
 * Builds the date and interval scan patterns anew on each call from the separators the host
 * reports at that moment.
 */
#include "store/TimeForms.h"

#include "platform/core/DateTimeSeparators.h"

namespace nb {
namespace {

std::string ThreeParts(const char* first, char separator, const char* second, const char* third) {
    // With '/' as separator, ThreeParts("%02w", '/', "%02w", "%04w") gives "%02w/%02w/%04w".
    return std::string(first) + separator + second + separator + third;
}

} // namespace

std::string DateWrittenForm() {
    return ThreeParts("%02w", GetDateTimeSeparators().Date, "%02w", "%04w");
}

std::string IntervalWrittenForm() {
    return ThreeParts("%02w", GetDateTimeSeparators().Time, "%02w", "%02w");
}

std::string DateReadForm() {
    return ThreeParts("%w", GetDateTimeSeparators().Date, "%w", "%w");
}

std::string IntervalReadForm() {
    return ThreeParts("%w", GetDateTimeSeparators().Time, "%w", "%w");
}

} // namespace nb
