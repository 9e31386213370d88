/*
 * Tests the store code page setting, which is process-wide state. It covers converting store bytes
 * to UTF-8 and back under Windows-1252 and UTF-8, checking whether bytes are valid text in the
 * current code page, and choosing a code page by name. Each test sets the code page it needs at
 * its start and returns it to UTF-8 at its end, so the tests do not depend on their order.
 */
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(CodePageTest, Windows1252BothWays) {
    // ASSERT rather than EXPECT: if the name were rejected, every conversion below would run under
    // the wrong code page.
    ASSERT_TRUE(SetCodePageByName("cp1252"));
    struct Case {
        const char* Bytes;
        const char* Utf8;
    };
    const Case cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},   // é
        {"\x80 5", "\xE2\x82\xAC 5"}, // the euro sign
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"\x81", "\xC2\x81"}, // undefined: the C1 control of that number
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions, so for these inputs the mapping is one-to-one,
        // including the undefined byte that maps to the C1 control of the same number.
        EXPECT_EQ(StoreBytesToUtf8(c.Bytes), c.Utf8) << c.Bytes;
        EXPECT_EQ(Utf8ToStoreBytes(c.Utf8), c.Bytes) << c.Bytes;
    }
    // Characters the code page lacks, and malformed UTF-8, become '?'.
    EXPECT_EQ(Utf8ToStoreBytes("\xE4\xB8\xAD!"), "?!");
    // A lead byte with nothing after it is malformed and becomes a single '?', while the 'a'
    // before it passes through.
    EXPECT_EQ(Utf8ToStoreBytes("a\xC3"), "a?");
    // Restored so that later tests start from UTF-8.
    SetCodePage(TCodePage::Utf8);
}

TEST(CodePageTest, WhatIsTextInTheCodePage) {
    SetCodePage(TCodePage::Utf8);
    struct Case {
        const char* Bytes;
        bool Text;
        std::size_t Where;
    } cases[] = {
        {"plain", true, 0},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A", true, 0},
        {"M\xFCnster", false, 1},       // Windows-1252
        {"a\xC3", false, 1},            // cut short
        {"\xC0\xAF", false, 0},         // overlong '/'
        {"x\xED\xA0\x80", false, 1},    // a surrogate
        {"\xF4\x90\x80\x80", false, 0}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        std::size_t where = 99;
        // Where is preset to 99 so that a failing check must really write the offset of the first
        // bad byte.
        EXPECT_EQ(IsStoreText(c.Bytes, &where), c.Text) << c.Bytes;
        if (!c.Text) {
            EXPECT_EQ(where, c.Where) << c.Bytes;
        }
    }
    // Every byte is a character of Windows-1252.
    SetCodePage(TCodePage::Windows1252);
    EXPECT_TRUE(IsStoreText("M\xFCnster\x81"));
    SetCodePage(TCodePage::Utf8);
}

TEST(CodePageTest, Utf8PassesBytesAndNamesAreChecked) {
    SetCodePage(TCodePage::Utf8);
    // Under UTF-8 the conversions pass bytes through untouched, even bytes that are not valid
    // UTF-8.
    EXPECT_EQ(StoreBytesToUtf8("caf\xE9"), "caf\xE9");
    EXPECT_EQ(Utf8ToStoreBytes("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_FALSE(SetCodePageByName("latin-9"));
    // A rejected name leaves the current code page as it was.
    EXPECT_EQ(GetCodePage(), TCodePage::Utf8);
    // Names are matched without regard to case, and with or without a hyphen.
    EXPECT_TRUE(SetCodePageByName("Windows-1252"));
    EXPECT_EQ(GetCodePage(), TCodePage::Windows1252);
    EXPECT_TRUE(SetCodePageByName("utf-8"));
    EXPECT_EQ(GetCodePage(), TCodePage::Utf8);
}

} // namespace
} // namespace nb
