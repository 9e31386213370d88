#include "store/TimeModel.h"

#include <gtest/gtest.h>
#include <tuple>

namespace nb {
namespace {

TEST(TimeModelTest, EncodeDayNumber) {
    struct TCase {
        int Year, Month, Day;
        int Expected;
    } cases[] = {
        {1985, 1, 1, 1},     {1984, 12, 31, 0},  {2000, 3, 1, 5539}, {0, 0, 0, 0},
        {1985, 1, 32, 32},   {1985, 2, 1, 32},   // day 32 of January is 1 February
        {1985, 13, 1, 366},  {1986, 1, 1, 366},  // month 13 is January of the next year
        {1985, 25, 1, 731},  {1987, 1, 1, 731},  // months above 13 carry into the year
        {2000, 2, 29, 5538}, {1999, 3, 1, 5173}, // leap and common years
        {2164, 6, 5, 65535}, {2164, 6, 6, 0},    // the 16-bit limit wraps
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EncodeDayNumber(c.Year, c.Month, c.Day), c.Expected)
            << c.Year << "-" << c.Month << "-" << c.Day;
}

TEST(TimeModelTest, DecodeInvertsEncodeForEveryDay) {
    for (int n = 1; n <= 65535; ++n) {
        int y, m, d;
        DecodeDayNumber(static_cast<TDayNumber>(n), y, m, d);
        ASSERT_EQ(EncodeDayNumber(y, m, d), n);
    }
}

TEST(TimeModelTest, EpochSeconds) {
    EXPECT_EQ(EncodeEpochSeconds(1985, 1, 1, 0, 0, 0), 86400);
    EXPECT_EQ(EncodeEpochSeconds(1985, 1, 1, 1, 2, 3), 86400 + 3723);
    int y, m, d, hh, mm, ss;
    DecodeEpochSeconds(86400 + 3723, y, m, d, hh, mm, ss);
    EXPECT_EQ(std::tie(y, m, d, hh, mm, ss), std::make_tuple(1985, 1, 1, 1, 2, 3));
    DecodeEpochSeconds(-1, y, m, d, hh, mm, ss); // one second before the epoch
    EXPECT_EQ(std::tie(y, m, d, hh, mm, ss), std::make_tuple(1984, 12, 30, 23, 59, 59));
    // Past 2053 the 32-bit range ends: the value is clamped, never wrapped negative.
    EXPECT_EQ(EncodeEpochSeconds(2100, 1, 1, 0, 0, 0), 2147483647);
}

TEST(TimeModelTest, HostDateTimeConversions) {
    EXPECT_DOUBLE_EQ(HostDateTimeFromCivil(1984, 12, 31, 0, 0, 0), kEpochHostDateTime);
    EXPECT_EQ(EpochSecondsFromDateTime(kEpochHostDateTime + 1.0), 86400);
    EXPECT_DOUBLE_EQ(DateTimeFromEpochSeconds(43200), kEpochHostDateTime + 0.5);
    // Ties round to even: 1/256 day is exactly 337.5 s, 3/256 day 1,012.5 s.
    EXPECT_EQ(EpochSecondsFromDateTime(kEpochHostDateTime + 1.0 / 256), 338);
    EXPECT_EQ(EpochSecondsFromDateTime(kEpochHostDateTime + 3.0 / 256), 1012);
    EXPECT_EQ(EpochSecondsFromDateTime(kEpochHostDateTime - 1.0 / 256), -338);
}

TEST(TimeModelTest, Intervals) {
    int h, m, s;
    SplitInterval(3723, h, m, s);
    EXPECT_EQ(std::tie(h, m, s), std::make_tuple(1, 2, 3));
    SplitInterval(100 * 3600, h, m, s);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(JoinInterval(1, 2, 3), 3723);
}

TEST(TimeModelTest, NowIsTodayInLocalTime) {
    const TEpochSeconds now = NowEpochSeconds();
    const TEpochSeconds fromHost = EpochSecondsFromDateTime(HostDateTimeNow());
    EXPECT_NEAR(now, fromHost, 2);
    EXPECT_GT(now, EncodeEpochSeconds(2020, 1, 1, 0, 0, 0));
}

TEST(TimeModelTest, DayNumberFromPicture) {
    EXPECT_EQ(DayNumberFromPicture("20000301", "yyyymmdd"), 5539);
    EXPECT_EQ(DayNumberFromPicture("log 2000-03-01.txt", "yyyymmdd"), 5539);
    EXPECT_EQ(DayNumberFromPicture("03012000", "mmddyyyy"), 5539);
    EXPECT_EQ(DayNumberFromPicture("000301", "yymmdd"), 0); // two-digit years give 0
    EXPECT_EQ(DayNumberFromPicture("2000", "yyyymmdd"), 0); // digits missing
    EXPECT_EQ(DayNumberFromPicture("20000301", "yyyy"), 0); // no month in the picture
}

} // namespace
} // namespace nb
