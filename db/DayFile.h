#pragma once

#include "store/TimeModel.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nb {

// A file-name pattern with date markers ("yyyy", "yy", "mm", "dd", "hh", "mi")
// and the name of the file for a given time. "#NN" in the pattern makes a file
// span NN units of its smallest marker (data#15hhmi.txt: a file per 15 minutes).
class TDayFile {
public:
    // The directory is put in front of a pattern without one, the extension after
    // a pattern without a '.'.
    TDayFile(std::string_view pattern, std::string_view extension, std::string_view directory);

    // The name with the markers still in it.
    const std::string& Pattern() const { return fName; }
    bool Dated() const { return fDated; }
    int Period() const { return fPeriod; }
    int PeriodSeconds() const { return fPeriodSeconds; }
    // The first position of a marker, npos when it is absent.
    std::size_t MarkerAt(std::string_view marker) const;

    // The file name for a time: the smallest marker's unit rounded down to a
    // multiple of the period, the digits written over the markers.
    std::string NameFor(TEpochSeconds time);

private:
    enum { kYear4, kYear2, kMonth, kDay, kHour, kMinute, kMarkers };
    std::string fName;
    std::size_t fAt[kMarkers];
    bool fDated = false;
    int fPeriod = 1;
    int fPeriodSeconds = 86400;
    TEpochSeconds fLastTime = -1;
    int fLast[5] = {-1, -1, -1, -1, -1}; // year, month, day, hour, minute
};

} // namespace nb
