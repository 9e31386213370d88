#include "db/DayFile.h"

#include "platform/core/TextCase.h"
#include "store/Formatter.h"
#include "store/TextHelpers.h"

namespace nb {
namespace {

constexpr std::string_view kMarkerText[] = {"yyyy", "yy", "mm", "dd", "hh", "mi"};

} // namespace

TDayFile::TDayFile(std::string_view pattern, std::string_view extension, std::string_view directory)
    : fName(pattern) {
    AddDirectory(fName, directory);
    AddExtension(fName, extension);
    // The period comes out of the name before the markers are found, so that their
    // positions are those of the name that is written.
    if (const std::size_t hash = fName.find('#');
        hash != std::string::npos && hash + 2 < fName.size() && IsDigitAscii(fName[hash + 1]) &&
        IsDigitAscii(fName[hash + 2])) {
        const int period = (fName[hash + 1] - '0') * 10 + (fName[hash + 2] - '0');
        fName.erase(hash, 3);
        // A period of 0 would divide by zero; it means one unit like no period.
        fPeriod = period > 0 ? period : 1;
    }
    for (int m = 0; m < kMarkers; ++m) {
        fAt[m] = fName.find(kMarkerText[m]);
        fDated = fDated || fAt[m] != std::string::npos;
    }
    const int unit = fAt[kMinute] != std::string::npos ? 60
                     : fAt[kHour] != std::string::npos ? 3600
                                                       : 86400;
    fPeriodSeconds = fPeriod * unit;
}

std::size_t TDayFile::MarkerAt(std::string_view marker) const {
    for (int m = 0; m < kMarkers; ++m)
        if (kMarkerText[m] == marker)
            return fAt[m];
    return std::string::npos;
}

std::string TDayFile::NameFor(TEpochSeconds time) {
    if (time != fLastTime) {
        fLastTime = time;
        int parts[5];
        int second = 0;
        DecodeEpochSeconds(time, parts[0], parts[1], parts[2], parts[3], parts[4], second);
        // The smallest unit present is rounded down to a multiple of the period.
        constexpr int kUnitOf[] = {4, 3, 2, 1, 0}; // minute, hour, day, month, year
        constexpr int kMarkerOf[] = {kMinute, kHour, kDay, kMonth, kYear2};
        for (int i = 0; i < 5; ++i) {
            if (fAt[kMarkerOf[i]] != std::string::npos) {
                parts[kUnitOf[i]] -= parts[kUnitOf[i]] % fPeriod;
                break;
            }
        }
        for (int i = 0; i < 5; ++i)
            fLast[i] = parts[i];
    }
    const std::string digits =
        FormatText("%04w%02w%02w%02w%02w", fLast[0], fLast[1], fLast[2], fLast[3], fLast[4]);
    std::string name = fName;
    auto put = [&](int marker, std::size_t from, std::size_t count) {
        if (fAt[marker] != std::string::npos)
            name.replace(fAt[marker], count, digits, from, count);
    };
    if (fAt[kYear4] != std::string::npos)
        put(kYear4, 0, 4);
    else
        put(kYear2, 2, 2);
    put(kMonth, 4, 2);
    put(kDay, 6, 2);
    put(kHour, 8, 2);
    put(kMinute, 10, 2);
    return name;
}

} // namespace nb
