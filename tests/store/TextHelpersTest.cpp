/*
 * Checks the text helpers against fixed expected results: lookup and removal in comma lists,
 * integer and float parsing that falls back to a given value, and the path, extension and
 * character helpers.
 */
#include "store/TextHelpers.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(TextHelpersTest, ListPosition) {
    // Positions are 1-based and found whatever the case: "b" matches the second entry "B", and 0
    // means the element is not in the list.
    EXPECT_EQ(ListPosition("b", "A,B,C"), 2);
    EXPECT_EQ(ListPosition("A", "A,B,C"), 1);
    EXPECT_EQ(ListPosition("D", "A,B,C"), 0);
    EXPECT_EQ(ListPosition("A", ""), 0);
    // An empty element matches the empty entry between the two commas, at position 2.
    EXPECT_EQ(ListPosition("", "A,,B"), 2);
    // A line break ends the list (it used to make the search loop forever).
    EXPECT_EQ(ListPosition("B", "A\nB"), 0);
    // The CR LF pair ends the list, so "C" after it is not found.
    EXPECT_EQ(ListPosition("C", "A,B\r\n,C"), 0);
}

// Removal ignores case, takes one separating comma with the entry, and returns false with the list
// unchanged when nothing matches.
TEST(TextHelpersTest, ListRemove) {
    struct TCase {
        const char* Element;
        const char* List;
        bool Result;
        const char* After;
    } cases[] = {
        {"B", "A,B,C", true, "A,C"},
        {"C", "A,B,C", true, "A,B"},
        {"a", "A,B,C", true, "B,C"},
        {"A", "A", true, ""},
        {"D", "A,B,C", false, "A,B,C"},
        {"A", "", false, ""},
        {"B",
         "A,\x01"
         "B",
         false,
         "A,\x01"
         "B"}, // stops at a control character
    };
    // Each case copies its list into a std::string, since ListRemove edits the list in place.
    for (const TCase& c : cases) {
        std::string list = c.List;
        EXPECT_EQ(ListRemove(c.Element, list), c.Result) << c.Element << " from " << c.List;
        EXPECT_EQ(list, c.After) << c.Element << " from " << c.List;
    }
}

// The fallback is -1. One trailing CR is accepted but two are not, and "$", "x" and "0x" all mark
// hex. Values outside int32, such as $FFFFFFFF or 2147483648, give the fallback, while INT32_MIN
// itself parses.
TEST(TextHelpersTest, IntFromText) {
    struct TCase {
        const char* Text;
        std::int32_t Expected;
    } cases[] = {
        {"42", 42},         {"-42", -42},
        {"", -1},           {"abc", -1},
        {"12\r", 12},       {"12\r\r", -1},
        {"$1F", 31},        {"x1f", 31},
        {"0x10", 16},       {"$FFFFFFFF", -1},
        {" 7", 7},          {"7 ", -1},
        {"2147483648", -1}, {"-2147483648", INT32_MIN},
        {"1.5", -1},        {"$", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IntFromText(c.Text, -1), c.Expected) << c.Text;
}

// NaN, an overflowing exponent and a comma as decimal mark all give the default, just as empty
// text does.
TEST(TextHelpersTest, FloatFromText) {
    EXPECT_FLOAT_EQ(FloatFromText("2.5", -1), 2.5f);
    EXPECT_FLOAT_EQ(FloatFromText("-1e3\r", -1), -1000.0f);
    EXPECT_FLOAT_EQ(FloatFromText("", 9), 9.0f);
    EXPECT_FLOAT_EQ(FloatFromText("nan", 9), 9.0f);
    EXPECT_FLOAT_EQ(FloatFromText("1e999", 9), 9.0f);
    EXPECT_FLOAT_EQ(FloatFromText("1,5", 9), 9.0f);
}

// AddDirectory adds '/' only when the directory lacks one. It leaves a path that already has a
// directory part alone, and an empty directory adds nothing.
TEST(TextHelpersTest, PathsAndCharacters) {
    std::string path = "NIMBARA.INI";
    AddDirectory(path, "/srv/nimbara/");
    EXPECT_EQ(path, "/srv/nimbara/NIMBARA.INI");
    path = "NIMBARA.INI";
    AddDirectory(path, "/srv/nimbara");
    EXPECT_EQ(path, "/srv/nimbara/NIMBARA.INI");
    path = "setup/NIMBARA.INI";
    AddDirectory(path, "/srv");
    EXPECT_EQ(path, "setup/NIMBARA.INI");
    path = "x";
    AddDirectory(path, "");
    EXPECT_EQ(path, "x");

    path = "NIMBARA";
    AddExtension(path, ".INI");
    EXPECT_EQ(path, "NIMBARA.INI");
    // The path already has an extension, so ".BAK" is not added.
    AddExtension(path, ".BAK");
    EXPECT_EQ(path, "NIMBARA.INI");

    std::string text = "a-b-c";
    ReplaceChar(text, '-', '+');
    EXPECT_EQ(text, "a+b+c");
    text = "dir///";
    TrimTrailingChar(text, '/');
    EXPECT_EQ(text, "dir");

    // The start is a 1-based position and the result is the 1-based position of the next separator
    // at or after it. From 3 ('b') the next comma is at 4, and from 5 ('c') there is none, so the
    // result is 0.
    EXPECT_EQ(CharPosFrom(1, "a,b,c", ','), 2);
    EXPECT_EQ(CharPosFrom(3, "a,b,c", ','), 4);
    EXPECT_EQ(CharPosFrom(5, "a,b,c", ','), 0);
    // A start of 0 searches from the first character, and a start past the end gives 0.
    EXPECT_EQ(CharPosFrom(0, "a,b", ','), 2);
    EXPECT_EQ(CharPosFrom(99, "a,b", ','), 0);
}

} // namespace
} // namespace nb
