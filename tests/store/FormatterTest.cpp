/*
 * Checks FormatText and FormatAppend, a printf-like formatter whose codes follow '%' with optional
 * zero fill, width, precision and '*' arguments. The fixture sets '/' and ':' as date and time
 * separators before each test, since date and interval codes take them from SetDateTimeSeparators.
 * Upper-case codes put a comma before their output when output already exists, and FormatAppend
 * counts the text already in its string. Cases sit in a table checked by one loop, with each
 * case's name attached to a failure.
 */
#include "store/Formatter.h"

#include "platform/core/DateTimeSeparators.h"

#include <cmath>
#include <gtest/gtest.h>

namespace nb {
namespace {

class FormatterTest : public ::testing::Test {
protected:
    // The separators are shared state that SeparatorsComeFromOnePlace changes, so each test starts
    // again from '/' and ':'.
    void SetUp() override { SetDateTimeSeparators('/', ':'); }
};

// One table row: Result is computed when the table is built, Expected is what it must equal, and
// Name labels a failure.
struct TFormatCase {
    const char* Name;
    std::string Result;
    std::string Expected;
};

TEST_F(FormatterTest, CodesAndFlags) {
    // Worked cases: "%.*r" with 1 and 2.25 gives 2.2; "%t" on 360061 s gives 100:01:01, so hours
    // are not limited to two digits; "%j" on 86400 and "%d" on 1 both fall on 01/01/1985; "%.12r"
    // trims zeros but keeps one decimal, and "%.15x" uses 9 digits.
    const TFormatCase cases[] = {
        {"joins texts with a comma", FormatText("%P%P", "STATION:ABC", "Name"), "STATION:ABC,Name"},
        {"no comma after empty output", FormatText("%P%P", "", "Name"), "Name"},
        {"lower-case codes add no comma", FormatText("%p:%p%P", "A", "B", "C"), "A:B,C"},
        {"zero-filled width", FormatText("%02w", 5), "05"},
        {"four-digit year", FormatText("%04w", 2004), "2004"},
        {"right-aligned integer", FormatText("%3i", 7), "  7"},
        {"percent pair", FormatText("100%%"), "100%"},
        {"text padded to width", FormatText("%5s|", "ab"), "ab   |"},
        {"text never truncated", FormatText("%2s", "abcdef"), "abcdef"},
        {"F takes exactly width", FormatText("%3f", "abcdef"), "abc"},
        {"F pads a short text", FormatText("%4f|", "ab"), "ab  |"},
        {"star width", FormatText("%*i", 4, 12), "  12"},
        {"star precision", FormatText("%.*r", 1, 2.25), "2.2"},
        {"character", FormatText("%c", 'x'), "x"},
        {"boolean yes", FormatText("%b", true), "Yes"},
        {"boolean no", FormatText("%b", false), "No"},
        {"upper boolean after output", FormatText("a%B", true), "a,Yes"},
        {"interval", FormatText("%t", 900), "00:15:00"},
        {"negative interval", FormatText("%t", -900), "-00:15:00"},
        {"interval over 99 hours", FormatText("%t", 100 * 3600 + 61), "100:01:01"},
        {"upper interval adds comma", FormatText("x%T", 900), "x,00:15:00"},
        {"date-time", FormatText("%j", 86400), "01/01/1985 00:00:00"},
        {"date", FormatText("%d", 1), "01/01/1985"},
        {"upper date adds one comma", FormatText("x%D", 1), "x,01/01/1985"},
        {"fixed precision", FormatText("%.2r", 2.5), "2.50"},
        {"precision above 9 trims", FormatText("%.12r", 2.5), "2.5"},
        {"trimming keeps one decimal", FormatText("%.12r", 2.0), "2.0"},
        {"precision above 9 is 9", FormatText("%.15x", 1.0 / 3.0), "0.333333333"},
        {"number right-aligned", FormatText("%8.2x", 3.14159), "    3.14"},
        {"NaN writes nothing", FormatText("[%r]", std::nan("")), "[]"},
        {"thousandths", FormatText("%.3m", 12345), "12.345"},
        {"negative thousandths trimmed", FormatText("%.10m", -1500), "-1.5"},
        {"CR LF", FormatText("a%nb"), "a\r\nb"},
        {"space code writes 0xA0", FormatText("a% b"),
         "a\xA0"
         "b"},
        {"unknown code writes nothing", FormatText("a%kb"), "ab"},
        {"percent at end ends", FormatText("abc%"), "abc"},
        {"percent with width at end ends", FormatText("abc%5"), "abc"},
        {"missing argument is empty", FormatText("%s|%i"), "|0"},
        {"non-text for a text code is empty", FormatText("[%s]", 42), "[]"},
        {"zero fill moves the sign", FormatText("%05i", -42), "-0042"},
        {"zero fill on text spaces", FormatText("%05s", "a b"), "a0b00"},
        {"zero fill after a comma", FormatText("x%05I", -42), "x,-0042"},
        {"quote: plain text", FormatText("%\"", "abc"), "abc"},
        {"quote: comma gives double quotes", FormatText("%\"", "a,b"), "\"a,b\""},
        {"quote: comma and double quote gives single", FormatText("%\"", "a,\"b"), "'a,\"b'"},
        {"quote: leading double quote", FormatText("%\"", "\"ab"), "'\"ab'"},
        {"quote: leading single quote", FormatText("%\"", "'ab"), "\"'ab\""},
    };
    for (const TFormatCase& c : cases)
        EXPECT_EQ(c.Result, c.Expected) << c.Name;
}

// The existing "A" counts as output, so %P adds ",B" and %p adds C with no comma, giving "A,BC".
TEST_F(FormatterTest, AppendCountsExistingOutput) {
    std::string out = "A";
    FormatAppend(out, "%P", "B");
    FormatAppend(out, "%p", "C");
    EXPECT_EQ(out, "A,BC");
}

TEST_F(FormatterTest, SeparatorsComeFromOnePlace) {
    // With '.' and '-', 86400 + 3723 seconds reads 01.01.1985 01-02-03, since 3723 s is 1 h 2 min
    // 3 s.
    SetDateTimeSeparators('.', '-');
    EXPECT_EQ(FormatText("%j", 86400 + 3723), "01.01.1985 01-02-03");
    EXPECT_EQ(FormatText("%t", 60), "00-01-00");
}

TEST_F(FormatterTest, HugeWidthIsCapped) {
    // A width of 999999999 is capped, keeping the output at or below 65535 bytes.
    EXPECT_LE(FormatText("%999999999s", "x").size(), 65535u);
}

} // namespace
} // namespace nb
