#include "store/Scramble.h"

#include "platform/core/DateTimeSeparators.h"

#include <gtest/gtest.h>
#include <random>

namespace nb {
namespace {

TEST(ScrambleTest, KnownStream) {
    // The first output byte is the input XOR the high byte of 61,370 (0xEF); the
    // next key is (61370 + 0xEF ^ 'A') * 37459 + 29147 kept to 16 bits.
    const std::string scrambled = ScrambleBytes("AB");
    ASSERT_EQ(scrambled.size(), 2u);
    const unsigned first = 'A' ^ 0xEF;
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), first);
    const unsigned key = ((61370u + first) * 37459u + 29147u) & 0xFFFFu;
    EXPECT_EQ(static_cast<unsigned char>(scrambled[1]), ('B' ^ (key >> 8)) & 0xFFu);
}

TEST(ScrambleTest, UnscrambleInvertsScramble) {
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::string bytes(static_cast<std::size_t>(random() % 64), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        ASSERT_EQ(UnscrambleBytes(ScrambleBytes(bytes)), bytes);
    }
}

TEST(ScrambleTest, Records) {
    SetDateTimeSeparators('/', ':');
    const std::string record = ScrambleRecord("secret");
    EXPECT_EQ(record.size(), kScrambledRecordSize);
    std::string stamp;
    EXPECT_EQ(UnscrambleRecord(record, &stamp), "secret");
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[2], '/');
    // Only the first 30 bytes count; a payload is cut at its first ':'.
    EXPECT_EQ(UnscrambleRecord(record + "trailing"), "secret");
    EXPECT_EQ(UnscrambleRecord(ScrambleRecord("a:b")), "a");
    // A payload of 29 bytes still reads back; 30 or more are cut.
    EXPECT_EQ(UnscrambleRecord(ScrambleRecord(std::string(29, 'x'))), std::string(29, 'x'));
    EXPECT_EQ(UnscrambleRecord(ScrambleRecord(std::string(40, 'x'))), std::string(30, 'x'));
    // Short or empty records do not fail.
    EXPECT_EQ(UnscrambleRecord(""), "");
    EXPECT_EQ(UnscrambleRecord(ScrambleBytes(std::string("1\0"
                                                         "2:",
                                                         4))),
              std::string("1\0"
                          "2",
                          3));
}

} // namespace
} // namespace nb
