/*
 * Holds the process-wide code page in an atomic and converts text between store bytes and UTF-8.
 * With UTF-8 both conversions pass the bytes through unchanged, and IsStoreText checks them
 * strictly. With Windows-1252 each byte goes through CharOf1252 and then AppendUtf8. The way back
 * decodes with NextUtf8 and searches the 0x80..0x9F table in reverse. Each call reads the code
 * page afresh, so SetCodePage affects only the calls that follow it.
 */
#include "platform/core/CodePage.h"

#include "platform/core/TextCase.h"

#include <atomic>
#include <cstdint>

namespace nb {
namespace {

// Atomic so that any thread may read or change the code page; UTF-8 until set.
std::atomic<TCodePage> gCodePage{TCodePage::Utf8};

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte undefined (it
// then maps to the C1 control of the same number, as Latin-1 does).
constexpr char16_t k1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes outside 0x80..0x9F, and the table's zero slots, keep their own number as in Latin-1: 0x80
// gives U+20AC, 0x81 gives U+0081, 0xE9 gives U+00E9.
char32_t CharOf1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && k1252High[byte - 0x80] != 0)
        return k1252High[byte - 0x80];
    return byte;
}

// Picks 1 to 4 bytes by the code point's range; U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; U+FFFD for a malformed one (one byte consumed).
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
    // 11110xxx is 4; a continuation byte or 0xF8 and above gives 0.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
    // are decoded again on their own.
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // Only the lead byte is consumed, so the byte that broke the sequence is read again by the
        // next call. Overlong forms and surrogates decode to their value here; only IsStoreText
        // tests for them.
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return c;
}

} // namespace

TCodePage GetCodePage() {
    return gCodePage.load();
}

void SetCodePage(TCodePage codePage) {
    gCodePage.store(codePage);
}

// The name is upper-cased first, so "cp1252" and "Utf-8" both match.
bool SetCodePageByName(std::string_view name) {
    const std::string upper = ToUpperAscii(name);
    if (upper == "UTF-8" || upper == "UTF8") {
        SetCodePage(TCodePage::Utf8);
        return true;
    }
    if (upper == "1252" || upper == "WINDOWS-1252" || upper == "CP1252") {
        SetCodePage(TCodePage::Windows1252);
        return true;
    }
    return false;
}

// Under Windows-1252 every byte string counts as text, so only UTF-8 is checked.
bool IsStoreText(std::string_view bytes, std::size_t* where) {
    if (GetCodePage() != TCodePage::Utf8)
        return true;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80         ? 1
                                   : (b >> 5) == 6  ? 2
                                   : (b >> 4) == 14 ? 3
                                   : (b >> 3) == 30 ? 4
                                                    : 0;
        char32_t c = 0;
        // A sequence that runs past the end is invalid.
        bool valid = length > 0 && i + length <= bytes.size();
        if (valid) {
            c = length == 1 ? b : b & (0x7F >> length);
            // The loop stops at the first byte that is not a continuation; c is then unused,
            // because valid is already false.
            for (std::size_t k = 1; k < length && valid; ++k) {
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                valid = (next & 0xC0) == 0x80;
                c = (c << 6) | (next & 0x3F);
            }
            // The shortest form only, no surrogate, nothing past the last character.
            static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            // kLeast is indexed by the length. C0 80 decodes to 0, below 0x80, and is overlong. ED
            // A0 80 decodes to 0xD800, a surrogate. F4 90 80 80 decodes to 0x110000, past the last
            // code point.
            valid = valid && c >= kLeast[length] && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF;
        }
        if (!valid) {
            // where is written only on failure, and then it holds the offset of the sequence's
            // lead byte.
            if (where)
                *where = i;
            return false;
        }
        i += length;
    }
    return true;
}

std::string_view CodePageName() {
    return GetCodePage() == TCodePage::Utf8 ? "UTF-8" : "1252";
}

std::string StoreBytesToUtf8(std::string_view bytes) {
    if (GetCodePage() == TCodePage::Utf8)
        return std::string(bytes);
    std::string out;
    // Only a starting size: bytes from 0x80 up grow to 2 or 3 UTF-8 bytes.
    out.reserve(bytes.size());
    for (char b : bytes)
        AppendUtf8(out, CharOf1252(static_cast<unsigned char>(b)));
    return out;
}

std::string Utf8ToStoreBytes(std::string_view utf8) {
    if (GetCodePage() == TCodePage::Utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextUtf8(utf8, i);
        // ASCII and U+00A0..U+00FF have the same byte in Windows-1252.
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        // A reverse search of the table. Its zero entries cannot match, because c is at least 0x80
        // here. A malformed sequence arrives as U+FFFD, which is not in the table, and so becomes
        // '?'.
        for (int k = 0; k < 32; ++k)
            if (k1252High[k] == c)
                byte = static_cast<char>(0x80 + k);
        // Any U+0080..U+009F not found in the table becomes the byte with its own number. For a
        // defined slot that byte reads back as the slot's character: U+0080 gives 0x80, which
        // gives U+20AC.
        if (byte == '?' && c >= 0x80 && c < 0xA0) // undefined slots map to themselves
            byte = static_cast<char>(c);
        out += byte;
    }
    return out;
}

} // namespace nb
