/*
 * Holds the process-wide date and time separators in two relaxed atomics. They are loaded one at a
 * time, so a reader running during a change may see the new date separator with the old time
 * separator.
 */
#include "platform/core/DateTimeSeparators.h"

#include <atomic>

namespace nb {
namespace {
std::atomic<char> gDate{'/'};
std::atomic<char> gTime{':'};
} // namespace

TDateTimeSeparators GetDateTimeSeparators() {
    return TDateTimeSeparators{gDate.load(std::memory_order_relaxed),
                               gTime.load(std::memory_order_relaxed)};
}

void SetDateTimeSeparators(char dateSeparator, char timeSeparator) {
    if (dateSeparator != '\0')
        gDate.store(dateSeparator, std::memory_order_relaxed);
    if (timeSeparator != '\0')
        gTime.store(timeSeparator, std::memory_order_relaxed);
}

} // namespace nb
