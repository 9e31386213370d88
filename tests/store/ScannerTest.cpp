#include "store/Scanner.h"

#include "platform/core/DateTimeSeparators.h"
#include "store/Formatter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace nb {
namespace {

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override { SetDateTimeSeparators('/', ':'); }
};

TEST_F(ScannerTest, TextCodes) {
    std::string a, b, c;
    EXPECT_TRUE(ScanText("A,B,C", "%P%P", &a, &b));
    EXPECT_EQ(a, "A");
    EXPECT_EQ(b, "B");

    EXPECT_TRUE(ScanText("STATION:ABC:X", "%?:%s:", &a));
    EXPECT_EQ(a, "ABC");

    EXPECT_TRUE(ScanText("DATA.General,Version", "%s.%s", &a, &b));
    EXPECT_EQ(a, "DATA");
    EXPECT_EQ(b, "General,Version");

    EXPECT_TRUE(ScanText("SENSOR:ST1:WL", "%s:%s:%s", &a, &b, &c));
    EXPECT_EQ(a, "SENSOR");
    EXPECT_EQ(b, "ST1");
    EXPECT_EQ(c, "WL");

    // %p stops before the comma; the literal then matches it.
    int position = 1;
    EXPECT_TRUE(ScanTextAt("ab,cd", position, "%p,", &a));
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(position, 4);

    // S reads across CR and LF; P stops there.
    EXPECT_TRUE(ScanText("a\r\nb|", "%s|", &a));
    EXPECT_EQ(a, "a\r\nb");
    EXPECT_TRUE(ScanText("a\r\nb", "%p", &a));
    EXPECT_EQ(a, "a");

    // A width limits the field.
    EXPECT_TRUE(ScanText("abcdef", "%3p%p", &a, &b));
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "def");
    EXPECT_TRUE(ScanText("abcdef", "%*p", TScanTarget::Width(2), &a));
    EXPECT_EQ(a, "ab");
    // A field reads as the formatter's does: a '0' flag before '*' still takes the
    // width from the targets.
    EXPECT_TRUE(ScanText("abcdef", "%0*p", TScanTarget::Width(2), &a));
    EXPECT_EQ(a, "ab");
}

TEST_F(ScannerTest, QuoteAndEnclosedCodes) {
    std::string a, b;
    EXPECT_TRUE(ScanText("\"a,b\",c", "%\",%p", &a, &b));
    EXPECT_EQ(a, "a,b");
    EXPECT_EQ(b, "c");
    EXPECT_TRUE(ScanText("'x\"y' rest,z", "%\",%p", &a, &b));
    EXPECT_EQ(a, "x\"y");
    EXPECT_EQ(b, "z");
    EXPECT_TRUE(ScanText("plain,next", "%\",%p", &a, &b));
    EXPECT_EQ(a, "plain");
    EXPECT_EQ(b, "next");
    // V keeps a quoted stretch with its commas and its quotes.
    EXPECT_TRUE(ScanText("a\"b,c\"d,e", "%V\"", &a));
    EXPECT_EQ(a, "a\"b,c\"d");
}

TEST_F(ScannerTest, BooleanWords) {
    struct TCase {
        const char* Text;
        bool Ok;
        bool Value;
    } cases[] = {{"On", true, true},   {"ok", true, true},      {"1", true, true},
                 {"TRUE", true, true}, {"Yes", true, true},     {"y", true, true},
                 {"off", true, false}, {"bad", true, false},    {"NO", true, false},
                 {"0", true, false},   {"maybe", false, false}, {"", false, false}};
    for (const TCase& c : cases) {
        bool value = !c.Value;
        EXPECT_EQ(ScanText(c.Text, "%b", &value), c.Ok) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
}

TEST_F(ScannerTest, NumberCodes) {
    std::int32_t i = 0;
    EXPECT_TRUE(ScanText("-123", "%i", &i));
    EXPECT_EQ(i, -123);
    EXPECT_TRUE(ScanText("+2147483647", "%l", &i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(ScanText("2147483648", "%i", &i));
    EXPECT_FALSE(ScanText("abc", "%i", &i));
    EXPECT_FALSE(ScanText("-", "%i", &i));

    std::uint16_t w = 0;
    EXPECT_TRUE(ScanText("65535", "%w", &w));
    EXPECT_EQ(w, 65535);
    EXPECT_FALSE(ScanText("-5", "%w", &w));
    EXPECT_FALSE(ScanText("70000", "%w", &w));

    float f = 0;
    double d = 0;
    EXPECT_TRUE(ScanText("-1.5e2", "%r", &f));
    EXPECT_FLOAT_EQ(f, -150.0f);
    EXPECT_TRUE(ScanText("0.1", "%x", &d));
    EXPECT_DOUBLE_EQ(d, 0.1);
    EXPECT_FALSE(ScanText("x1", "%r", &f));
    // An exponent without digits is not part of the number.
    int position = 1;
    EXPECT_TRUE(ScanTextAt("2e", position, "%r", &f));
    EXPECT_EQ(position, 2);

    EXPECT_TRUE(ScanText(" 2.5 ", "%e", &f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_FALSE(ScanText("2.5x", "%e", &f));
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(bits, 0xFFFFFFFFu);

    EXPECT_TRUE(ScanText("12.345", "%m", &i));
    EXPECT_EQ(i, 12345);
    EXPECT_TRUE(ScanText("-0.0019", "%m", &i));
    EXPECT_EQ(i, -1); // truncated toward zero
}

TEST_F(ScannerTest, DateAndTimeCodes) {
    std::int32_t t = 0;
    EXPECT_TRUE(ScanText("-00:15:00", "%t", &t));
    EXPECT_EQ(t, -900);
    EXPECT_TRUE(ScanText("1:2:3", "%t", &t));
    EXPECT_EQ(t, 3723);
    EXPECT_FALSE(ScanText("1:2", "%t", &t));

    std::uint16_t day = 0;
    EXPECT_TRUE(ScanText("3/1/2000", "%d", &day));
    EXPECT_EQ(day, 5539);
    EXPECT_FALSE(ScanText("3-1-2000", "%d", &day));

    std::int32_t j = 0;
    EXPECT_TRUE(ScanText("01/01/1985 00:00:01", "%j", &j));
    EXPECT_EQ(j, 86401);

    SetDateTimeSeparators('.', '.');
    EXPECT_TRUE(ScanText("1.2.1985 1.0.0", "%j", &j));
    EXPECT_EQ(j, 2 * 86400 + 3600);
}

TEST_F(ScannerTest, RequiredModeAndControlCodes) {
    std::string a;
    std::int32_t i = 0;
    // A failed field in required mode makes the result false but scanning goes on.
    EXPECT_FALSE(ScanText("x,7", "%I%i", &i, &i));
    EXPECT_EQ(i, 7);
    // Inside [ ] failures do not count.
    EXPECT_TRUE(ScanText("x,7", "%[%I%]%i", &i, &i));
    EXPECT_FALSE(ScanText("x,y", "%[%I%]%i", &i, &i));
    // Literal mismatch fails and skips one input character.
    EXPECT_FALSE(ScanText("a-b", "a:%p", &a));
    EXPECT_EQ(a, "b");
    // Literals compare ignoring case.
    EXPECT_TRUE(ScanText("ABC", "abc"));
    // '_' skips blanks and control bytes, N reads CR LF.
    char first = 0, second = 0;
    EXPECT_TRUE(ScanText(" \t\x01x\r\ny", "%_%c%n%c", &first, &second));
    EXPECT_EQ(first, 'x');
    EXPECT_EQ(second, 'y');
    EXPECT_FALSE(ScanText("x\ny", "%c%n", &a));
    // A '%' at the end fails; an unknown code fails.
    EXPECT_FALSE(ScanText("abc", "abc%"));
    EXPECT_FALSE(ScanText("abc", "%k"));
    // ? fails when its character is not found.
    EXPECT_FALSE(ScanText("abc", "%?:"));
    // C at the end yields a zero character.
    char c = 'x';
    EXPECT_TRUE(ScanText("", "%c", &c));
    EXPECT_EQ(c, '\0');
}

TEST_F(ScannerTest, PositionIsOneBased) {
    std::string a;
    int position = 0; // below 1 means 1
    EXPECT_TRUE(ScanTextAt("ab,cd", position, "%P", &a));
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(position, 4);
    EXPECT_TRUE(ScanTextAt("ab,cd", position, "%P", &a));
    EXPECT_EQ(a, "cd");
    EXPECT_EQ(position, 6);
}

// Seeded property test: what the formatter writes, the scanner reads back.
TEST_F(ScannerTest, FormatThenScanRoundTrips) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::int32_t> anyInt(-2000000000, 2000000000);
    std::uniform_int_distribution<std::int32_t> epoch(0, 2000000000);
    std::uniform_int_distribution<int> dayNumber(1, 65535);
    for (int n = 0; n < 20000; ++n) {
        const std::int32_t value = anyInt(random);
        std::int32_t back = 0;
        ASSERT_TRUE(ScanText(FormatText("%I%I", 1, value), "%I%I", &back, &back));
        ASSERT_EQ(back, value);

        const std::int32_t interval = value / 1000;
        ASSERT_TRUE(ScanText(FormatText("%t", interval), "%t", &back));
        ASSERT_EQ(back, interval);

        const std::int32_t seconds = epoch(random);
        ASSERT_TRUE(ScanText(FormatText("%j", seconds), "%j", &back));
        ASSERT_EQ(back, seconds);

        const auto day = static_cast<std::uint16_t>(dayNumber(random));
        std::uint16_t dayBack = 0;
        ASSERT_TRUE(ScanText(FormatText("%d", day), "%d", &dayBack));
        ASSERT_EQ(dayBack, day);

        const double number = static_cast<double>(value) / 1024.0;
        double numberBack = 0;
        ASSERT_TRUE(ScanText(FormatText("%.9x", number), "%x", &numberBack));
        ASSERT_NEAR(numberBack, number, 1e-9 * std::fabs(number) + 1e-9);
    }
}

} // namespace
} // namespace nb
