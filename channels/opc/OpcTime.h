#pragma once

#include "store/TimeModel.h"

#include <cstdint>

namespace nb {

// A FILETIME: hundreds of nanoseconds since 1 January 1601, UTC.
using TFileTime = std::uint64_t;

// The UTC file time of a local host date-time (the zone rules of the host,
// summer time included), to the millisecond. Times before 1601 give 0.
TFileTime FileTimeFromLocal(THostDateTime local);

// Now, from the system clock, to the millisecond.
TFileTime FileTimeNow();

} // namespace nb
