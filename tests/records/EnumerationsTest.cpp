/*
 * Tests the enumeration tables that map names in setup text to ordinals, and the text forms of
 * booleans, integers, reals, times and date-times. Names are read without regard to case. Several
 * names may share an ordinal, and writing gives one name per ordinal. The round-trip loop checks
 * that each written name reads back as its ordinal, except for the pairs the tables make lossy.
 */
#include "records/Enumerations.h"

#include "platform/core/DateTimeSeparators.h"
#include "records/ValueText.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(EnumerationsTest, Reading) {
    struct TCase {
        TEnumKind Kind;
        const char* Text;
        int Ordinal;
    } cases[] = {
        {TEnumKind::ComType, "direct", 1},
        {TEnumKind::ComType, "Direct", 1},
        {TEnumKind::ComType, "DIRECT", 1},
        {TEnumKind::ComType, "Not Used", 0},
        {TEnumKind::ComType, "", 0},
        {TEnumKind::ComType, "SOCKET", 6},
        {TEnumKind::ComType, "SMS", 0},
        {TEnumKind::ComType, "sms modem", 5},
        {TEnumKind::DataSourceType, "POSTGRES", 0},
        {TEnumKind::DataSourceType, "insql", 9},
        {TEnumKind::AlarmType, "Below", 2},
        {TEnumKind::AlarmType, "None", 0},
        {TEnumKind::AlarmType, "junk", -1},
        {TEnumKind::MBParity, "None", 1},
        {TEnumKind::MBParity, "NoneA", 0},
        {TEnumKind::TimeSyncMode, "Only", 3},
        {TEnumKind::SiteType, "QuorLite", 3},
        {TEnumKind::SiteType, "rx30", 3},
        {TEnumKind::SiteType, "ORBITALGATE", 14},
        {TEnumKind::MBTagType, "Unsigned Short", 2},
        {TEnumKind::DDRGSType, "100-BPS DDRGS", 1},
        {TEnumKind::StatusType, "Future", 5},
    };
    // A name missing from a table gives that table's fallback, which differs by table: 0 for
    // ComType and -1 for AlarmType.
    for (const TCase& c : cases)
        EXPECT_EQ(EnumFromText(c.Kind, c.Text), c.Ordinal)
            << EnumerationOf(c.Kind).Name << " " << c.Text;
}

TEST(EnumerationsTest, WritingAndRoundTrips) {
    EXPECT_EQ(EnumText(TEnumKind::MBParity, 1), "None");
    // Parity writes NoneA for 0 and None for 1, so reading None gives 1, not 0.
    EXPECT_EQ(EnumText(TEnumKind::MBParity, 0), "NoneA");
    EXPECT_EQ(EnumText(TEnumKind::TimeSyncMode, 3), "Only");
    // TimeSyncMode has no name for 0 and writes empty text, which is why the loop below skips it.
    EXPECT_EQ(EnumText(TEnumKind::TimeSyncMode, 0), "");
    // DataSourceType 10 writes POSTGRES, but POSTGRES reads as 0: the lossy pair checked after the
    // loop.
    EXPECT_EQ(EnumText(TEnumKind::DataSourceType, 10), "POSTGRES");
    EXPECT_EQ(EnumText(TEnumKind::ComType, 0), "Not Used");
    EXPECT_EQ(EnumText(TEnumKind::AlarmType, -1), "None");
    // Both a negative AlarmType ordinal and an out-of-range SiteType ordinal write as None.
    EXPECT_EQ(EnumText(TEnumKind::SiteType, 99), "None");
    // Every ordinal that has a write name reads back as itself, except the ones the
    // tables make lossy on purpose.
    for (int k = 0; k <= static_cast<int>(TEnumKind::MBParity); ++k) {
        const auto kind = static_cast<TEnumKind>(k);
        // MaxOrdinal bounds the ordinals each table is tried with.
        for (int ordinal = 0; ordinal <= EnumerationOf(kind).MaxOrdinal; ++ordinal) {
            const bool placeholder = (kind == TEnumKind::TimeSyncMode && ordinal == 0);
            if (placeholder)
                continue;
            EXPECT_EQ(EnumFromText(kind, EnumText(kind, ordinal)), ordinal)
                << EnumerationOf(kind).Name << " " << ordinal;
        }
    }
    // Since the loop passes, ordinal 10 must lie above DataSourceType's MaxOrdinal; its name reads
    // back as 0.
    EXPECT_EQ(EnumFromText(TEnumKind::DataSourceType, EnumText(TEnumKind::DataSourceType, 10)), 0);
}

TEST(ValueTextTest, Forms) {
    EXPECT_EQ(BoolText(true), "YES");
    EXPECT_TRUE(BoolFromText("yes"));
    // Only the word yes reads as true: a trailing space, TRUE, 1, Y and empty text are all false.
    for (const char* text : {"Yes ", "TRUE", "1", "", "Y"})
        EXPECT_FALSE(BoolFromText(text)) << text;
    EXPECT_EQ(IntText(-12), "-12");

    struct TReal {
        float Value;
        int Decimals;
        const char* Text;
    } reals[] = {
        {2.5f, 2, "2.50"},
        {3.14159265f, 4, "3.1416"},
        {123456.789f, 3, "123456.800"},
        {-0.0001f, 2, "0.00"},
        {998877.0f, 0, "998877"},
        {0.1f, 1, "0.1"},
        {12345678.0f, 2, "1.234568E+07"},
        {0.0f, 2, "0.00"},
        {-0.0f, 3, "0.000"},
        {0.0f, 0, "0"},
    };
    // Only about seven significant digits are kept before padding: 123456.789f prints as
    // 123456.800, and the eight-digit 12345678 switches to exponent form. A negative value that
    // rounds to zero prints without a sign.
    for (const TReal& r : reals)
        EXPECT_EQ(RealText(r.Value, r.Decimals), r.Text) << r.Value;

    SetDateTimeSeparators('/', ':');
    EXPECT_EQ(TimeText(900), "00:15:00");
    // The second argument is returned when the text does not parse; a leading minus gives negative
    // seconds.
    EXPECT_EQ(TimeFromText("-00:15:00", 7), -900);
    EXPECT_EQ(TimeFromText("junk", 7), 7);
    // 86400 seconds, one day, prints as a midnight, and one second later parses back as 86401.
    EXPECT_EQ(DateTimeText(86400), "01/01/1985 00:00:00");
    EXPECT_EQ(DateTimeFromText("01/01/1985 00:00:01", 0), 86401);
    EXPECT_EQ(DateTimeFromText("00/00/0000 00:00:00", 5), 0); // year 0 encodes as day 0
}

} // namespace
} // namespace nb
