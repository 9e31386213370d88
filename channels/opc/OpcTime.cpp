#include "channels/opc/OpcTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace nb {
namespace {

// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;
// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;

TFileTime FromUnix(std::int64_t seconds, std::int64_t ticks) {
    const std::int64_t total = (seconds + kFileTimeEpochOffset) * kTicksPerSecond + ticks;
    return total > 0 ? static_cast<TFileTime>(total) : 0;
}

} // namespace

TFileTime FileTimeFromLocal(THostDateTime local) {
    // The civil fields of the local time, read as if it were UTC ...
    // A date-time holds milliseconds at best (a double of days): the time of day
    // is rounded to them.
    const double wholeDays = std::floor(local);
    const auto dayMs = static_cast<std::int64_t>(std::round((local - wholeDays) * 86400000.0));
    const auto days = static_cast<std::int64_t>(wholeDays - kUnixEpochDays);
    const std::int64_t secondsOfDay = dayMs / 1000;
    const std::int64_t ticks = dayMs % 1000 * (kTicksPerSecond / 1000);
    const std::time_t asUtc = static_cast<std::time_t>(days * 86400 + secondsOfDay);
    std::tm fields{};
    ::gmtime_r(&asUtc, &fields);
    // ... then placed in the host's zone: mktime finds the offset (summer time
    // included) that held at that local time.
    fields.tm_isdst = -1;
    const std::time_t utc = ::mktime(&fields);
    return FromUnix(static_cast<std::int64_t>(utc), ticks);
}

TFileTime FileTimeNow() {
    // Rounded to milliseconds as the stamps are, so that a stamp made before now
    // never reads later than now.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::round<std::chrono::milliseconds>(now).count();
    return FromUnix(ms / 1000, ms % 1000 * (kTicksPerSecond / 1000));
}

} // namespace nb
