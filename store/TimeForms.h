#pragma once

#include <string>

// The date and time text forms, built from the host's separators (DS and TS):
//   date written      "%02w" DS "%02w" DS "%04w"   (month, day, year)
//   interval written  "%02w" TS "%02w" TS "%02w"   (hours, minutes, seconds)
//   date read         "%w" DS "%w" DS "%w"
//   interval read     "%w" TS "%w" TS "%w"
// A date-time is the date form, a space and the interval form.

namespace nb {

std::string DateWrittenForm();
std::string IntervalWrittenForm();
std::string DateReadForm();
std::string IntervalReadForm();

} // namespace nb
